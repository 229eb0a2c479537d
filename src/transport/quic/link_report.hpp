#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/base/bytes.hpp"

// What kind of link this computer sits on, said once in the log: a session that delivers a thousandth of a Wi-Fi
// link's rate is not limited by the radio, and the log should let one see that.
namespace tavrel::quic {

// The value after the first colon of the first line that, past its leading white space, begins with `key`; nothing
// when no line does, or that line has no colon. "SSID" also matches a longer name that begins with it, as netsh's
// report never has one.
std::optional<std::string> field_value(std::string_view text, std::string_view key);

// The link described from netsh's WLAN report: the Wi-Fi line, or that there is no wireless interface.
std::string describe_link(ByteView wlan_report);

// Runs netsh once and describes the link; nothing when netsh could not be run.
std::optional<std::string> link_type();

// Logs the link once per process, the first time a UDP socket is set up, from a thread of its own: nobody waits for
// netsh but the process's end.
void log_link_once();

}  // namespace tavrel::quic
