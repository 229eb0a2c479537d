#include "common/settings/destination_preferences.hpp"

#include <algorithm>
#include <ranges>
#include <tuple>

namespace tavrel::settings {

std::string_view audio_quality_name(AudioQuality quality) {
  switch (quality) {
    case AudioQuality::Low:
      return "low";
    case AudioQuality::Standard:
      return "standard";
    case AudioQuality::High:
      return "high";
    case AudioQuality::Max:
      return "max";
  }
  return "standard";
}

Destination& destination_entry(Settings& settings, std::string_view destination) {
  const auto found = settings.destinations.find(destination);
  if (found != settings.destinations.end()) return found->second;
  return settings.destinations.emplace(destination, Destination{}).first->second;
}

void touch_destination(Settings& settings, std::string_view destination, UnixMs now_unix_ms) {
  destination_entry(settings, destination).last_used_unix_ms = now_unix_ms.ms();
  prune_destinations(settings);
}

void prune_destinations(Settings& settings) {
  auto& destinations = settings.destinations;
  if (destinations.size() <= kDestinationsKept) return;
  using Entry = decltype(destinations.begin());
  std::vector<Entry> oldest_first;
  for (auto entry = destinations.begin(); entry != destinations.end(); ++entry) oldest_first.push_back(entry);
  std::ranges::sort(oldest_first, {},
                    [](Entry entry) { return std::tie(entry->second.last_used_unix_ms, entry->first); });
  const size_t excess = destinations.size() - kDestinationsKept;
  for (Entry entry : oldest_first | std::views::take(excess)) destinations.erase(entry);
}

}  // namespace tavrel::settings
