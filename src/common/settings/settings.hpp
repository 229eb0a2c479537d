#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/error.hpp"
#include "common/base/json.hpp"
#include "common/settings/placement.hpp"

// The person's settings file holds one Settings record. Both programs know every member, so that a rewrite by
// either keeps the other's values. Every member may be missing: an empty object is a complete file. Unset
// preferences leave the program that uses them to its own default; ranges are checked there, not here.
namespace tavrel::settings {

// The person's own limit on clipboard directions. It can only take a direction away from what a ticket allows.
enum class ClipboardSharing { Both, ToDesktop, FromDesktop, Off };

json::Names<ClipboardSharing> json_names(ClipboardSharing);

// Anything but one of the four names reads as Off: a damaged choice closes the clipboard rather than opening it.
void read_json(json::Reader& reader, ClipboardSharing& value);

// One destination's own viewer preferences, which win over the person's.
struct Destination {
  std::optional<uint32_t> max_fps;
  std::optional<bool> mute_unfocused;
  std::optional<bool> ten_bit;
  std::optional<bool> hdr;
  std::optional<bool> chroma_444;
  std::optional<bool> reduce_color;
  std::optional<bool> fps_in_title;
  std::optional<bool> swap_ctrl_meta;
  std::optional<bool> throttle_unfocused;
  std::optional<bool> full_resolution;
  std::optional<std::string> audio_quality;
  std::optional<bool> audio_mono;
  std::optional<bool> start_fullscreen;
  std::vector<Placement> placements;  // one per arrangement of displays
  std::optional<bool> pen_as_mouse;
  std::optional<bool> share_usb;
  std::optional<uint16_t> max_monitors;
  std::optional<std::string> codec;
  uint64_t last_used_unix_ms = 0;

  bool operator==(const Destination&) const = default;

  static json::Record<Destination> json_record();
};

// A connection the desktop program saved.
struct Connection {
  std::string id;
  std::string name;
  std::string broker;  // host:port of a development broker; empty for a desktop reached through a portal
  std::string tenant;
  std::string desktop;
  std::optional<std::string> portal;
  std::optional<std::string> account;
  std::optional<std::string> host_id;  // the machine the entry reached, once a session has
  uint64_t last_used_unix_ms = 0;

  bool operator==(const Connection&) const = default;

  static json::Record<Connection> json_record();
};

struct Settings {
  std::optional<uint32_t> max_fps;
  std::optional<bool> mute_unfocused;
  std::optional<bool> ten_bit;
  std::optional<bool> hdr;
  std::optional<bool> chroma_444;
  std::optional<bool> reduce_color;
  std::optional<bool> fps_in_title;
  std::optional<bool> swap_ctrl_meta;
  std::optional<bool> throttle_unfocused;
  std::optional<bool> full_resolution;
  std::optional<std::string> audio_quality;  // "low", "standard", "high" or "max"
  std::optional<bool> audio_mono;
  std::optional<bool> start_fullscreen;
  // The desktop program's own.
  std::optional<bool> keep_sign_in;
  std::optional<bool> orgs_collapsed;
  std::optional<std::string> last_org;
  std::optional<bool> open_last_org;
  std::vector<std::string> org_order;
  // The viewer's again.
  std::optional<bool> pen_as_mouse;
  std::optional<bool> share_usb;
  std::optional<uint16_t> max_monitors;
  std::optional<std::string> codec;
  std::optional<std::string> download_folder;                    // unset: the Downloads folder
  std::optional<ClipboardSharing> clipboard;                     // unset: no limit of the person's own
  std::map<std::string, Destination, std::less<>> destinations;  // by key, in byte order
  std::map<std::string, Connection, std::less<>> connections;

  // The whole text of a file. Nothing of a text with a fault anywhere is used; the error says what and where.
  static Result<Settings> from_json(std::string_view text);

  // The bytes to store: two spaces per level, no line break at the end.
  std::string to_json() const;

  bool operator==(const Settings&) const = default;

  static json::Record<Settings> json_record();
};

}  // namespace tavrel::settings
