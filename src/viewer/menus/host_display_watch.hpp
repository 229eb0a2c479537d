#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/base/thread_owner.hpp"
#include "stream/wire/host_message.hpp"

// Tells the person when a host display changes size, since the picture may then need a reconnect to look right.
// Plain code, owned by the session window on the main thread.
namespace tavrel::menus {

class HostDisplayWatch {
 public:
  // The host's monitors as they are now; the notice for the first one whose size is new. The first list of a session
  // is only remembered.
  std::optional<std::string> look(const std::vector<wire::MonitorInfo>& monitors);

 private:
  struct Seen {
    uint16_t monitor;
    uint32_t width;
    uint32_t height;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> last_;
  ThreadOwner owner_{"HostDisplayWatch"};
};

}  // namespace tavrel::menus
