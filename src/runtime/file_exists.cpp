/*
 * Forwards the check unchanged to the DOS platform layer.
 */
#include "runtime/file_exists.h"

#include "platform/dos/dos.h"

namespace file_exists {

bool file_exists(std::string_view name) {
    return platform::dos::file_exists(name);
}

}  // namespace file_exists
