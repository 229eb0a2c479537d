#include "common/base/log.hpp"
#include "desktop/shell/registration.hpp"

namespace tavrel::shell {

void register_at_start(const Path& exe, bool opted_out) {
  constexpr log::Target kLog{"tavrel::register"};
  const RegistrationState before = registration_state(exe);
  if (!takes_registration_at_start(before, opted_out)) {
    kLog.info("ticket handler registration left as it is", {{"status", before.debug()}, {"opted_out", opted_out}});
    return;
  }
  if (auto registered = register_handler(exe); !registered) {
    kLog.warn(std::format("could not register as the ticket handler: {}", registered.error()), {{"exe", exe}});
    return;
  }
  kLog.info("registered as the handler for tickets and ticket links", {{"exe", exe}, {"previous", before.debug()}});
}

}  // namespace tavrel::shell
