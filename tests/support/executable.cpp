/*
 * Picks the program's path: KV_TEST_EXECUTABLE when set and non-empty, else the built
 * KV_EXECUTABLE.
 */
#include "support/executable.h"

#include <cstdlib>

namespace kvtest {

std::string executable() {
    const char* copy = std::getenv("KV_TEST_EXECUTABLE");
    return copy && *copy ? copy : KV_EXECUTABLE;
}

}  // namespace kvtest
