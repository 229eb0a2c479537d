#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The names under which what the peer sends is put on this computer. Every name the peer supplies passes these
// rules before anything is created: nothing it names can leave the chosen folder, pass for something it is not, or
// be confused with a file still being received. Pure functions; nothing here touches the disk.
namespace tavrel::files {

inline constexpr size_t kPeerNameMaxBytes = 1024;
inline constexpr size_t kNameBudget = 200;  // UTF-16 units of a name on disk
inline constexpr std::string_view kPartialSuffix = ".tavrel-part";

// The cleaned name, or none when it is refused.
std::optional<std::string> sanitize_peer_name(std::string_view name);
// The name shortened to `budget` UTF-16 units, its extension kept when that is short, no character cut in two.
std::string fit_name(std::string_view name, size_t budget);
// CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9 and LPT0-9 (with superscript digits), whatever follows a dot.
bool is_reserved_device_name(std::string_view name);
// The name to try on attempt 1, 2, ...: the name itself, then "name (2).ext" and so on, within the budget.
std::string candidate_name(std::string_view name, uint32_t attempt);
// Every part cleaned, or none when any is refused.
std::optional<std::vector<std::string>> sanitize_place(const std::vector<std::string>& parts);

}  // namespace tavrel::files
