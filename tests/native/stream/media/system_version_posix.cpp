// This build runs on no Windows: it reports the release that the tests under Wine also see.
#include "stream/media/client_description.hpp"

namespace tavrel::media {

SystemVersion system_version() { return {.major = 10, .build = 19045}; }

}  // namespace tavrel::media
