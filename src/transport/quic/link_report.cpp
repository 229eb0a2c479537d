#include "transport/quic/link_report.hpp"

#include <array>
#include <format>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/base/log.hpp"
#include "common/base/system_program.hpp"
#include "common/base/text.hpp"

namespace tavrel::quic {
namespace {

constexpr log::Target kLog{"vesk_quic::link"};
// netsh answers in well under a second; a wedged WLAN service must not hold the process's end for longer.
constexpr Duration kNetshLimit = 5s;

void write_link_line() {
  if (const std::optional<std::string> link = link_type()) {
    kLog.info(
        "net: the local link. **A negotiated PHY rate is a CEILING, not throughput** -- but a session delivering a "
        "thousandth of it is not being limited by the radio",
        {{"link", *link}});
  } else {
    kLog.debug("net: could not determine the local link type (no platform tool); this is 'unknown', not 'wired'");
  }
}

}  // namespace

std::optional<std::string> field_value(std::string_view text, std::string_view key) {
  for (const std::string_view line : split_lines(text)) {
    const std::string_view content = trim_start(line);
    if (!content.starts_with(key)) continue;
    const size_t colon = content.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    return std::string(trim(content.substr(colon + 1)));
  }
  return std::nullopt;
}

std::string describe_link(ByteView wlan_report) {
  const std::string text = to_valid_utf8(text_of(wlan_report));
  const auto ssid = field_value(text, "SSID");
  if (!ssid || ssid->empty()) return "no wireless interface (wired, or wlansvc not running)";
  const auto field = [&](std::string_view key) { return field_value(text, key).value_or("?"); };
  return std::format("wifi ssid={} radio={} band={} rx={}Mbps tx={}Mbps signal={}", *ssid, field("Radio type"),
                     field("Band"), field("Receive rate (Mbps)"), field("Transmit rate (Mbps)"), field("Signal"));
}

std::optional<std::string> link_type() {
  // Not a static: the writer below may run this while the process ends (see there).
  const std::array<std::string, 3> arguments{"wlan", "show", "interfaces"};
  const auto report = run_system_program("netsh.exe", arguments, kNetshLimit);
  if (!report) return std::nullopt;
  return describe_link(*report);
}

// netsh is a process of its own, tens of milliseconds to start even when it answers at once, and the socket that
// asked is on its way to a connection: the line is written from a thread of its own, which the process's end joins.
// That join runs among the exit's destructors of statics, under the C runtime's exit lock, which a thread takes to
// register one more: were the writer to make a function-local static with a destructor before the join, a program
// that ends at once (a probe, a viewer closed as it connects) would wait for ever. Nothing on its way makes one.
void log_link_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Neither line would be written, so netsh need not run.
    if (!kLog.enabled(log::Level::Info)) return;
    static std::jthread writer;
    try {
      writer = std::jthread(write_link_line);
    } catch (const std::system_error&) {
      write_link_line();  // no thread to be had: the socket waits for the line after all
    }
  });
}

}  // namespace tavrel::quic
