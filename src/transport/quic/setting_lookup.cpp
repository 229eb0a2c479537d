#include "transport/quic/setting_lookup.hpp"

#include "common/env/setting.hpp"

namespace tavrel::quic {

SettingLookup process_settings() {
  return [](std::string_view name) { return env::var(name); };
}

}  // namespace tavrel::quic
