// The kestrovar executable the tests run and whose data trailer they read.
#pragma once

#include <string>

namespace kvtest {

// KV_TEST_EXECUTABLE from the environment when it is set (the suite runs the program once
// more from a copy in a folder of the other kind: with a "." in its path or without), else
// the one the build made.
std::string executable();

}  // namespace kvtest
