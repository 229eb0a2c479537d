// The files that configure the viewer and the desktop program: the person's settings, which other programs and
// older builds may have written, and the administrator's machine settings. Settings that were read, stored again,
// read as the same settings.
#include "common/settings/settings.hpp"

#include "common/env/machine_settings.hpp"
#include "fuzz/fuzz_target.hpp"

TAVREL_FUZZ_TARGET(settings) {
  using namespace tavrel;
  const std::string_view text = text_of(input);
  if (auto read = settings::Settings::from_json(text)) {
    const std::string stored = read->to_json();
    auto again = settings::Settings::from_json(stored);
    FUZZ_CHECK(again && *again == *read && again->to_json() == stored);
  }
  if (auto machine = env::parse_settings(text)) {
    for (const auto& [name, value] : machine->values) FUZZ_CHECK(name.starts_with("TAVREL_"));
    FUZZ_CHECK(env::settings_keys(machine->values).size() == machine->values.size());
  }
}
