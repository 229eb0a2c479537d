#include "desktop/shell/registration.hpp"

#include "common/base/overloaded.hpp"
#include "common/base/text.hpp"

namespace tavrel::shell {

std::string open_command(std::string_view exe) { return std::format("\"{}\" \"%1\"", exe); }

std::vector<RegistryValue> handler_values(std::string_view exe) {
  const std::string icon = std::format("\"{}\",0", exe);
  const std::string command = open_command(exe);
  std::vector<RegistryValue> values;
  for (const std::string_view scheme : kSchemes) {
    const std::string key(scheme);
    values.push_back({key, std::nullopt, "URL:Tavrel ticket link"});
    values.push_back({key, "URL Protocol", ""});
    values.push_back({key + R"(\DefaultIcon)", std::nullopt, icon});
    values.push_back({key + R"(\shell\open\command)", std::nullopt, command});
  }
  const std::string extension(kExtension);
  const std::string program_id(kProgramId);
  values.push_back({extension, std::nullopt, program_id});
  values.push_back({extension, "Content Type", "application/x-tavrel-ticket"});
  values.push_back({extension + R"(\OpenWithProgids)", program_id, ""});
  values.push_back({program_id, std::nullopt, "Tavrel ticket"});
  values.push_back({program_id + R"(\DefaultIcon)", std::nullopt, icon});
  values.push_back({program_id + R"(\shell\open\command)", std::nullopt, command});
  return values;
}

std::optional<std::string> quoted_program(std::string_view command) {
  command = trim_start(command);
  if (!strip_prefix(command, "\"")) return std::nullopt;
  return std::string(command.substr(0, command.find('"')));
}

std::string RegistrationState::describe() const {
  return std::visit(
      Overloaded{
          [](const ThisCopy&) -> std::string { return "This copy of Tavrel opens .tavrel files and tavrel:// links."; },
          [](const OtherCopy& other) {
            return other.exists ? std::format(".tavrel files and tavrel:// links open with another copy of Tavrel: {}",
                                              other.path)
                                : std::format(
                                      ".tavrel files and tavrel:// links are registered to a copy of Tavrel that is no "
                                      "longer there: {}",
                                      other.path);
          },
          [](const NotRegistered&) -> std::string {
            return ".tavrel files and tavrel:// links are not registered to open with Tavrel.";
          },
          [](const Unsupported&) -> std::string {
            return "Opening links and files directly is not supported on this platform yet.";
          },
          [](const Packaged&) -> std::string {
            return "This Tavrel package opens .tavrel files and tavrel:// links; the package registers them when it is "
                   "installed.";
          },
      },
      state);
}

std::string RegistrationState::debug() const {
  return std::visit(Overloaded{
                        [](const ThisCopy&) -> std::string { return "ThisCopy"; },
                        [](const OtherCopy& other) {
                          return std::format("OtherCopy {{ path: {}, exists: {} }}", in_quotes(other.path),
                                             other.exists);
                        },
                        [](const NotRegistered&) -> std::string { return "NotRegistered"; },
                        [](const Unsupported&) -> std::string { return "Unsupported"; },
                        [](const Packaged&) -> std::string { return "Packaged"; },
                    },
                    state);
}

RegistrationState judge_registration(const RegisteredValues& values, std::string_view exe,
                                     const std::function<bool(const Path&)>& exists) {
  if (!values.scheme_command && !values.type_command) return {RegistrationState::NotRegistered{}};
  const std::string ours = open_command(exe);
  if (values.scheme_command && values.type_command && values.extension_points_at_type &&
      equals_ignoring_case(*values.scheme_command, ours) && equals_ignoring_case(*values.type_command, ours)) {
    return {RegistrationState::ThisCopy{}};
  }
  const std::string& command = values.scheme_command ? *values.scheme_command : *values.type_command;
  const auto program = quoted_program(command);
  // This copy's own path means that its registration is incomplete, and is to be written again.
  if (!program || equals_ignoring_case(*program, exe)) return {RegistrationState::NotRegistered{}};
  return {RegistrationState::OtherCopy{*program, exists(to_path(*program))}};
}

bool opts_out_of_registering(const std::optional<std::string>& setting) { return setting && *setting != "0"; }

bool takes_registration_at_start(const RegistrationState& state, bool opted_out) {
  if (opted_out) return false;
  if (std::holds_alternative<RegistrationState::NotRegistered>(state.state)) return true;
  const auto* other = std::get_if<RegistrationState::OtherCopy>(&state.state);
  return other && !other->exists;
}

bool command_runs_tavrel(std::string_view command) {
  const auto program = quoted_program(command);
  if (!program) return false;
  // Windows' separators, whichever system reads the text.
  std::string_view name = *program;
  if (const size_t slash = name.find_last_of("\\/"); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return equals_ignoring_case(name, "tavrel");
}

}  // namespace tavrel::shell
