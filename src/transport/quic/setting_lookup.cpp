#include "transport/quic/setting_lookup.hpp"

#include "common/env/settings.hpp"

namespace tavrel::quic {

SettingLookup process_settings() { return env::process_settings().lookup(); }

}  // namespace tavrel::quic
