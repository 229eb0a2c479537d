#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/error.hpp"
#include "stream/prefs/setting_overrides.hpp"
#include "stream/prefs/viewer_prefs.hpp"

// The viewer's options, taken out of the argument list wherever they stand, and the TAVREL_CLIENT_ variables that
// stand in for them. Both write the process's preferences before any window or session exists.
namespace tavrel::cli {

using prefs::parse_present_mode;

// Where the options' values go, and what this computer decodes for the --codec check.
struct OptionTargets {
  prefs::ViewerPrefs& prefs;
  prefs::CodecChoice& codecs;
  prefs::CodecCandidates candidates;
};

// The arguments without the options that were recognised and their values, or the first refusal. Only the first
// of each option is taken; a second stays for the mode to see.
Result<std::vector<std::string>> take_options(std::vector<std::string> arguments, const OptionTargets& targets);

// TAVREL_CLIENT_PRESENT always; every other variable only for a preference still unset, so an option wins.
Result<> apply_env_overrides(prefs::ViewerPrefs& prefs, const prefs::SettingOverrides& overrides);

}  // namespace tavrel::cli
