#include "stream/session/task_world.hpp"

#include "transport/netinfo/local_route.hpp"

namespace tavrel::session {

TaskWorld product_world(const crypto::TrustRoots& roots, const SessionSettings& settings) {
  return {.local_towards = netinfo::local_address_towards, .connect = [&roots, &settings](ConnectRequest request) {
            return connect_session(roots, settings, std::move(request));
          }};
}

}  // namespace tavrel::session
