// The modules that the picture modules build on, started as the game starts them.
#pragma once

namespace kvtest {

// Starts ECHO (logging to the file `log_name`), HEAP, EMM, EMM_HEAP and PIMAGE, enters the
// graphics mode and gives PIMAGE the screen limits.
void start_picture_modules(const char* log_name);

}  // namespace kvtest
