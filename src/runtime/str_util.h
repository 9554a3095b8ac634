// STR_UTIL: text operations and letter-by-letter console output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace str_util {

void init();

std::string upper(std::string_view text);
std::string trim(std::string_view text);  // without trailing blanks
std::string spaces(int16_t count);
void type_text(std::string_view text);
void type_int(int32_t value, int16_t width);

int16_t typing_delay();
void set_typing_delay(int16_t ms);

}  // namespace str_util
