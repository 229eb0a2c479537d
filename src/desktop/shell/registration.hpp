#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/base/error.hpp"
#include "common/base/file.hpp"

// This program as the opener of ticket files (".tavrel") and ticket links ("tavrel:" and the older "vesk:"), for the
// current Windows user alone: everything lives under HKEY_CURRENT_USER\Software\Classes, so no administrator is
// needed. Each value is one registry call and the last writer wins, so any thread may call these.
namespace tavrel::shell {

inline constexpr std::string_view kClassesRoot = R"(Software\Classes)";
inline constexpr std::string_view kProgramId = "Tavrel.Ticket";
inline constexpr std::string_view kExtension = ".tavrel";
inline constexpr std::string_view kSchemes[] = {"tavrel", "vesk"};

struct RegistryValue {
  std::string key;                  // below Software\Classes
  std::optional<std::string> name;  // none: the key's default value
  std::string data;                 // written as REG_SZ
};

// The fourteen values that make `exe` the handler, in the order they are written.
std::vector<RegistryValue> handler_values(std::string_view exe);

// "\"<exe>\" \"%1\"": how Windows is to start the handler.
std::string open_command(std::string_view exe);

// The program of a command that begins (after blanks) with a double quote: up to the next quote, or to the end.
std::optional<std::string> quoted_program(std::string_view command);

struct RegistrationState {
  struct ThisCopy {};
  struct OtherCopy {
    std::string path;
    bool exists = false;
  };
  struct NotRegistered {};
  struct Unsupported {};  // not seen on Windows; the settings page knows the text
  struct Packaged {};     // likewise

  std::variant<ThisCopy, OtherCopy, NotRegistered, Unsupported, Packaged> state;

  std::string describe() const;  // the sentence for the person
  std::string debug() const;     // for log fields: "OtherCopy { path: ..., exists: false }"
};

// The values that tell who is registered, as read.
struct RegisteredValues {
  std::optional<std::string> scheme_command;  // tavrel\shell\open\command
  std::optional<std::string> type_command;    // Tavrel.Ticket\shell\open\command
  bool extension_points_at_type = false;      // .tavrel is exactly "Tavrel.Ticket"
};

RegistrationState judge_registration(const RegisteredValues& values, std::string_view exe,
                                     const std::function<bool(const Path&)>& exists);

// TAVREL_NO_REGISTER: any text but "0" keeps start-up from registering.
bool opts_out_of_registering(const std::optional<std::string>& setting);

// Start-up takes the registration only when nobody holds it, or its holder is gone.
bool takes_registration_at_start(const RegistrationState& state, bool opted_out);

// Whether `unregister_handler` may remove a scheme that runs this command: only one that starts a "tavrel" program.
bool command_runs_tavrel(std::string_view command);

// On the registry. Reading never fails: what cannot be read counts as absent.
std::optional<std::string> read_value(std::string_view root, std::string_view subkey,
                                      const std::optional<std::string>& name);
Result<> register_handler(const Path& exe);
Result<> unregister_handler();
Result<> delete_key(std::string_view key);  // with all below it; a missing key is no failure
RegistrationState registration_state(const Path& exe);

// The start-up thread's one job: register when nobody else holds the registration and the person has not opted out
// (opts_out_of_registering, read at the program's start), and log what was done.
void register_at_start(const Path& exe, bool opted_out);
// The thread that runs it while the window opens; the process's exit waits for it as for its other threads.
inline constexpr std::string_view kRegistrationThread = "tavrel-register";

}  // namespace tavrel::shell
