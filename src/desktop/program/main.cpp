// tavrel.exe: the desktop program. Answers its switches, hands a later launch's ticket to the window already open,
// or becomes that window itself.
#include <algorithm>

#include "common/base/detached_thread.hpp"
#include "common/base/log.hpp"
#include "common/base/panic.hpp"
#include "common/base/process.hpp"
#include "common/base/time.hpp"
#include "common/build_info/build_info.hpp"
#include "common/env/settings.hpp"
#include "desktop/account/keeper.hpp"
#include "desktop/account/worker.hpp"
#include "desktop/app/desktop_window.hpp"
#include "desktop/portal/device_key.hpp"
#include "desktop/portal/https.hpp"
#include "desktop/program/surroundings.hpp"
#include "desktop/shell/instance.hpp"
#include "desktop/shell/probe.hpp"
#include "desktop/shell/registration.hpp"
#include "desktop/trust/trust_command.hpp"
#include "desktop/trust/trust_state.hpp"

namespace tavrel::desktop {
namespace {

constexpr log::Target kLog{"tavrel"};
constexpr Duration kThreadsWait = 3s;

constexpr std::string_view kSwitches[] = {"--register",   "--unregister", "--registration", "--trust",
                                          "--trust-file", "--trusted",    "--untrust"};

int print_state(const Path& exe) {
  write_stdout(shell::registration_state(exe).describe() + "\n");
  return 0;
}

// The registration switches, when the first argument is one; each ends the process with its exit code.
std::optional<int> answer_registration_switch(const std::vector<std::string>& arguments) {
  const auto exe = program_path();
  if (!exe || arguments.empty()) return std::nullopt;
  const std::string& first = arguments.front();
  Result<> done;
  if (first == "--register") {
    done = shell::register_handler(*exe);
  } else if (first == "--unregister") {
    done = shell::unregister_handler();
  } else if (first != "--registration") {
    return std::nullopt;
  }
  if (!done) {
    write_stderr(done.error().chain() + "\n");
    return 1;
  }
  return print_state(*exe);
}

// Detached, as the window does not wait for it; it names itself at once, so that the exit below can wait for it.
void start_registration_thread(bool opted_out) {
  const auto exe = program_path();
  if (!exe) return;
  start_detached([exe = *exe, opted_out] {
    name_this_thread(shell::kRegistrationThread);
    shell::register_at_start(exe, opted_out);
  });
}

// Portal calls and the exchanges they left behind at their time limit, keepers in the middle of a renewal, the probe,
// root fetches, the registration and (should its end have failed) the listener for later launches may still run when
// the window has gone or a switch has been answered, and they use what the whole process shares (the log, the
// settings, WinHTTP), which the exit's static destructors and the libraries' detach take
// down. They are given a moment to end; a process that still has one then ends at once, with its
// code, without running those destructors.
int leave(int code) {
  constexpr std::string_view kThreads[] = {account::kWorkerThread,    account::kKeeperThread,  shell::kProbeThread,
                                           trust::kFetchThread,       portal::kExchangeThread, shell::kListenerThread,
                                           shell::kRegistrationThread};
  const Instant give_up = Clock::now() + kThreadsWait;
  for (const std::string_view name : kThreads) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(std::max(give_up - Clock::now(), Duration::zero()));
    if (wait_for_threads_named(name, left)) continue;
    kLog.warn("a thread was still running as Tavrel closed; it ends without tidying up", {{"thread", name}});
    end_process_now(code);
  }
  return code;
}

int run(std::vector<std::string> arguments, bool dll_search_narrowed) {
  if (!arguments.empty() && std::ranges::contains(kSwitches, arguments.front())) attach_parent_console();
  log::install(log::Filter::from_environment(), {log::console()});
  install_panic_hook("tavrel", kLog);
  if (!dll_search_narrowed)
    kLog.warn(
        "the DLL search could not be narrowed to the system folder and this one; DLLs may be searched for in "
        "the current folder");
  build_info::log_banner("tavrel");
  set_taskbar_identity();
  const bool after_update = std::ranges::contains(arguments, "--after-update");

  if (const auto code = answer_registration_switch(arguments)) return *code;
  if (const auto code = trust::run_command_line(arguments)) return leave(*code);

  // Every setting, read once, here: the switches above need none.
  const env::Settings& settings = env::process_settings();
  std::optional<std::string> first = shell::ticket_from_arguments(arguments);
  auto claimed = shell::claim(first, after_update);
  if (std::holds_alternative<shell::Claim::HandedOver>(claimed.outcome)) {
    kLog.info("handed over to the Tavrel window already open");
    return 0;
  }
  start_registration_thread(shell::opts_out_of_registering(settings.no_register));
  // The device keys kept in memory, one store for every login of the process; each portal call holds it too.
  auto device_keys = std::make_shared<portal::device_key::MemoryKeys>();
  return leave(app::run_window(
      shell::DesktopEngine(std::get<shell::PrimaryInstance>(std::move(claimed.outcome)), std::move(first)),
      settings.dev_credential, std::move(device_keys)));
}

}  // namespace
}  // namespace tavrel::desktop

int main() {
  // Before anything loads a DLL: a ticket opened by a double click starts this program in the ticket's folder.
  const bool narrowed = tavrel::narrow_dll_search();
  std::vector<std::string> arguments = tavrel::process_arguments();
  if (!arguments.empty()) arguments.erase(arguments.begin());
  return tavrel::desktop::run(std::move(arguments), narrowed);
}
