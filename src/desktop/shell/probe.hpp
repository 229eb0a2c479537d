#pragma once

#include <expected>
#include <string>
#include <variant>

#include "common/base/bytes.hpp"
#include "common/base/channel.hpp"
#include "common/settings/capability_report.hpp"
#include "desktop/shell/repaint.hpp"

// "Check this computer": the viewer's capability report, asked of the viewer on a worker thread.
namespace tavrel::shell {

// The probe's threads: the one that runs the viewer, and the one that drains its output.
inline constexpr std::string_view kProbeThread = "tavrel-probe";

using settings::capabilities::Report;
using ProbeOutcome = std::expected<Report, std::string>;  // the report, or the text to show in its place

// The page's state of the check, on the window's thread.
class ProbeRun {
 public:
  struct NotStarted {};
  struct Checking {
    Channel<ProbeOutcome>::Receiver answer;
  };
  struct Done {
    ProbeOutcome outcome;
  };

  // Does nothing while a check runs.
  void start(const RepaintHandle& repaint);
  // Once a frame, without waiting.
  void poll();

  const std::variant<NotStarted, Checking, Done>& state() const { return state_; }

 private:
  std::variant<NotStarted, Checking, Done> state_;
};

// The worker's whole job: run the viewer's probe, send one outcome, wake the window.
void run_probe(Channel<ProbeOutcome>::Sender answer, const RepaintHandle& repaint);

ProbeOutcome read_report(ByteView output);
std::string render_report(const Report& report);  // for "Copy report"

}  // namespace tavrel::shell
