#pragma once

#include <cstdint>

#include "common/base/error.hpp"

namespace tavrel::portal {

// Keeps a listening socket's port to itself, before it is bound: on Windows another program may otherwise bind the
// same loopback address and port beside it (SO_REUSEADDR) and take the connections meant for this one. `socket` is
// the platform's handle.
Result<> use_port_alone(uintptr_t socket);

}  // namespace tavrel::portal
