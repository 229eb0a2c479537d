// Off Windows a port that is listened on cannot be bound again by another account's socket, and this build's
// listeners set no option that would share it.
#include "desktop/portal/exclusive_port.hpp"

namespace tavrel::portal {

Result<> use_port_alone(uintptr_t) { return {}; }

}  // namespace tavrel::portal
