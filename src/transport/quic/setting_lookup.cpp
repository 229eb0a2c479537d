#include "transport/quic/setting_lookup.hpp"

#include "common/env/setting.hpp"

namespace tavrel::quic {

// A value that is not Unicode counts as unset, as the transport's readers cannot use it either.
SettingLookup process_settings() {
  return [](std::string_view name) -> std::optional<std::string> {
    auto value = env::var(name);
    if (!value) return std::nullopt;
    return std::move(*value);
  };
}

}  // namespace tavrel::quic
