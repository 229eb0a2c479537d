#include "desktop/shell/probe.hpp"

#include <memory>
#include <thread>

#include "common/base/detached_thread.hpp"
#include "common/base/process.hpp"
#include "common/base/shared.hpp"
#include "common/base/text.hpp"
#include "common/base/time.hpp"
#include "desktop/shell/child_process.hpp"
#include "desktop/shell/viewer_path.hpp"

namespace tavrel::shell {
namespace {

constexpr auto kAnswerWithin = std::chrono::seconds(60);
constexpr auto kAskEvery = std::chrono::milliseconds(50);

// Waits for the viewer's exit; its output is drained meanwhile by `reader`, so a full pipe never holds it up.
std::expected<uint32_t, std::string> wait_for_exit(ChildProcess& viewer) {
  const Instant deadline = Clock::now() + kAnswerWithin;
  for (;;) {
    const auto exited = viewer.exit_code();
    if (!exited) return std::unexpected(std::format("lost track of the session client: {}", exited.error()));
    if (*exited) return **exited;
    if (Clock::now() >= deadline) {
      viewer.terminate_and_wait();
      return std::unexpected(std::format("the session client did not answer within {} seconds",
                                         std::chrono::seconds(kAnswerWithin).count()));
    }
    std::this_thread::sleep_for(kAskEvery);
  }
}

ProbeOutcome probe_viewer() {
  const Path program = client_exe_path();
  auto viewer =
      ChildProcess::start({.program = program, .arguments = {"probe", "--json"}, .output = ChildSpec::Output::Pipe});
  if (!viewer) {
    return std::unexpected(
        std::format("could not run the session client ({}): {}", path_text(program), viewer.error()));
  }
  auto pipe = viewer->take_output();
  if (!pipe) return std::unexpected("the session client's output could not be read");

  // Shared with the reader thread, which may outlive this call when the viewer hangs.
  auto output = std::make_shared<Shared<std::optional<Bytes>>>();
  std::thread reader([output, pipe = std::move(*pipe)]() mutable {
    name_this_thread(kProbeThread);
    output->set(pipe.read_to_end());
  });
  const auto exit_code = wait_for_exit(*viewer);
  if (!exit_code) {
    let_end_alone(std::move(reader), kProbeThread);
    return std::unexpected(exit_code.error());
  }
  reader.join();

  const Bytes bytes = output->take().value_or(Bytes{});
  ProbeOutcome report = read_report(bytes);
  if (!report && *exit_code != 0) {
    return std::unexpected(std::format(
        "the session client at {} cannot run this check (it is older than this copy of Tavrel)", path_text(program)));
  }
  return report;
}

}  // namespace

void run_probe(Channel<ProbeOutcome>::Sender answer, const RepaintHandle& repaint) {
  answer.send(probe_viewer());
  repaint.request();
}

void ProbeRun::start(const RepaintHandle& repaint) {
  if (std::holds_alternative<Checking>(state_)) return;
  auto [sender, receiver] = Channel<ProbeOutcome>::open();
  try {
    start_detached([sender = std::move(sender), repaint]() mutable {
      name_this_thread(kProbeThread);
      run_probe(std::move(sender), repaint);
    });
  } catch (const std::system_error& error) {
    state_ = Done{std::unexpected(std::format("could not start the check: {}", error.what()))};
    return;
  }
  state_ = Checking{std::move(receiver)};
}

void ProbeRun::poll() {
  auto* checking = std::get_if<Checking>(&state_);
  if (!checking) return;
  if (auto outcome = checking->answer.try_receive()) {
    state_ = Done{*std::move(outcome)};
  } else if (checking->answer.finished()) {
    state_ = Done{std::unexpected("the check stopped without an answer")};
  }
}

}  // namespace tavrel::shell
