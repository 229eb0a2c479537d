#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/base/error.hpp"
#include "viewer/cli/broker_address.hpp"

// What the viewer is asked to do, decided from its arguments alone.
namespace tavrel::cli {

using Arguments = std::vector<std::string>;

// Answered before anything else is set up, from the arguments as they were passed.
struct ShowHelp {};
struct Probe {
  bool json;
};
struct UsbSupport {
  bool install;
};
using EarlyCommand = std::variant<std::monostate, ShowHelp, Probe, UsbSupport>;

EarlyCommand early_command(const Arguments& passed);

// The modes, decided once the options are out of the list.
struct Demo {};
struct OpenTicket {
  std::string ticket;  // a path, a link, or "-" for standard input
};
struct DevSession {
  BrokerAddress broker;
  std::string tenant;
  std::string credential;
  std::string desktop;
};
struct Connect : DevSession {};
struct Capture : DevSession {
  std::string output;
};
using Mode = std::variant<Demo, OpenTicket, Connect, Capture>;

// What the decision needs to know of the world.
struct ModeFacts {
  std::function<bool(std::string_view)> is_ticket_link;
  std::function<bool(std::string_view)> is_file;  // exists and is no folder
};

// A usage text, a broker address that does not read, or a word no mode knows (with the help text) are refused.
Result<Mode> choose_mode(const Arguments& arguments, const ModeFacts& facts);

}  // namespace tavrel::cli
