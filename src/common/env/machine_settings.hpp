#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/base/file.hpp"

// The machine settings file: TOML that an administrator puts in the machine data folder to configure every account
// of the computer. Every setting is a top-level key, written without its prefix: `dscp = 46` is TAVREL_DSCP.
namespace tavrel::env {

// Built once per process by the first lookup, and never changed after.
struct MachineSettings {
  Path path;                                            // for log lines
  std::unordered_map<std::string, std::string> values;  // TAVREL_... -> text; empty when the file does not apply
};

// Reads the file at settings_file_path(), when only administrators could have written it or the environment named
// it, and logs what became of it.
MachineSettings load_machine_settings();

struct ParsedSettings {
  std::unordered_map<std::string, std::string> values;
  std::vector<std::string> notes;  // one for each key that was not used, in key order
};

// The document's top-level keys as settings, or the TOML reader's error text.
std::expected<ParsedSettings, std::string> parse_settings(std::string_view text);

// The names, in ascending order.
std::vector<std::string> settings_keys(const std::unordered_map<std::string, std::string>& values);

}  // namespace tavrel::env
