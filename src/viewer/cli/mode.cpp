#include "viewer/cli/mode.hpp"

#include <algorithm>
#include <format>
#include <ranges>

#include "common/base/text.hpp"
#include "viewer/cli/help_text.hpp"
#include "viewer/cli/redaction.hpp"

namespace tavrel::cli {
namespace {

Result<DevSession> dev_session(const Arguments& arguments) {
  const auto broker = parse_broker_address(arguments[2]);
  if (!broker) return fail(bad_broker_address(arguments[2], broker.error()));
  return DevSession{*broker, arguments[3], arguments[4], arguments[5]};
}

// The word is outside text, and a misspelt link in it must not be shown whole.
Error unknown_word(std::string_view word) {
  const std::string shown = looks_like_link(word) ? std::string(kHiddenLink) : escape_controls(word);
  return Error(Paragraphs{}, std::format("tavrel-client does not know {}.\n\n{}", shown, kHelpText));
}

}  // namespace

EarlyCommand early_command(const Arguments& passed) {
  if (std::ranges::any_of(passed | std::views::drop(1),
                          [](std::string_view word) { return word == "-h" || word == "--help"; })) {
    return ShowHelp{};
  }
  const std::string_view first = passed.size() > 1 ? std::string_view(passed[1]) : "";
  if (first == "help") return ShowHelp{};
  if (first == "probe") return Probe{std::ranges::contains(passed | std::views::drop(2), "--json")};
  if (first == "--remove-usb-support") return UsbSupport{.install = false};
  if (first == "--install-usb-support") return UsbSupport{.install = true};
  return std::monostate{};
}

Result<Mode> choose_mode(const Arguments& arguments, const ModeFacts& facts) {
  if (arguments.size() < 2) return Demo{};
  const std::string& first = arguments[1];
  if (first == "open") {
    if (arguments.size() < 3) return fail(Error(std::string(kOpenUsage)));
    return OpenTicket{arguments[2]};
  }
  if (first == "connect") {
    if (arguments.size() < 6) return fail(Error(std::string(kConnectUsage)));
    return Connect{TRY(dev_session(arguments))};
  }
  // Before "capture", so that a ticket file of that name in the working folder is opened.
  if (facts.is_ticket_link(first) || facts.is_file(first)) return OpenTicket{first};
  if (first == "capture") {
    if (arguments.size() < 7) return fail(Error(std::string(kCaptureUsage)));
    return Capture{TRY(dev_session(arguments)), arguments[6]};
  }
  return fail(unknown_word(first));
}

}  // namespace tavrel::cli
