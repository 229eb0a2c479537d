#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/base/file.hpp"
#include "common/base/time.hpp"

// The one way to read a setting: the environment variable; else, for a TAVREL_ name, the same under the older
// prefix VESK_; else the machine settings file. Any thread may ask; the environment is read afresh each time, the
// file once per process, on the first lookup.
namespace tavrel::env {

struct MachineSettings;

// Why a lookup found no text.
struct VarError {
  enum class Kind { NotPresent, NotUnicode };

  Kind kind = Kind::NotPresent;
  Path raw;  // with NotUnicode: the environment variable's value as it is
};

// The value as found: untrimmed, in its own case. An empty value is present. Only the settings reader calls it:
// everything else takes its value from the record the program's start-up reads (settings.hpp).
std::expected<std::string, VarError> var(std::string_view name);

// The same for a path, which need not be Unicode: such a value is returned unchanged.
std::optional<Path> var_os(std::string_view name);

// var and var_os against a given machine settings record, in place of the process's own.
std::expected<std::string, VarError> var_from(std::string_view name, const MachineSettings& machine);
std::optional<Path> var_os_from(std::string_view name, const MachineSettings& machine);

// The file that the setting's value names when it is set and not blank, else `default_name` in the machine data
// folder's "tls" folder.
Path tls_path(const std::optional<std::string>& setting, std::string_view default_name);

// TAVREL_SETTINGS_FILE when the environment holds it, else settings.toml in the machine data folder.
Path settings_file_path();

// Readers shared by settings that take their value the same way; none is a setting left unset. A row's kind says what
// its value is, for people: some settings of one kind keep a rule of their own (an exact "0", any value at all).
// A count or a span: a decimal, blanks around it allowed; 0 and anything else give the fallback.
uint64_t read_count(const std::optional<std::string>& value, uint64_t fallback);
Duration read_duration_ms(const std::optional<std::string>& value, Duration fallback);
// A decimal fraction, blanks around it allowed; none where it is no number.
std::optional<double> read_fraction(const std::optional<std::string>& value);
// A switch that is on unless it says 0, no, off or false (in any case, blanks around it allowed).
bool switch_is_on(const std::optional<std::string>& value);
// Set, not blank, and none of the switch words: what a switch's reader warns about.
bool is_not_a_switch(const std::optional<std::string>& value);

}  // namespace tavrel::env
