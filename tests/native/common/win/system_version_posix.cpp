// This build runs on no Windows: it reports the release that the tests under Wine also see.
#include "common/win/system_version.hpp"

namespace tavrel::win {

SystemVersion system_version() { return {.major = 10, .build = 19045}; }

}  // namespace tavrel::win
