#include "common/settings/settings.hpp"

namespace tavrel::settings {

json::Names<ClipboardSharing> json_names(ClipboardSharing) {
  return {{"both", ClipboardSharing::Both},
          {"to_desktop", ClipboardSharing::ToDesktop},
          {"from_desktop", ClipboardSharing::FromDesktop},
          {"off", ClipboardSharing::Off}};
}

void read_json(json::Reader& reader, ClipboardSharing& value) {
  json::Reader attempt = reader;
  try {
    // The named-enum reading itself, which takes "name" or {"name":null}; this overload would call itself.
    json::read_json<ClipboardSharing>(attempt, value);
    reader = attempt;
  } catch (const json::Refusal&) {
    reader.skip_value();  // still refuses what is not well-formed
    value = ClipboardSharing::Off;
  }
}

json::Record<Destination> Destination::json_record() {
  using D = Destination;
  return {"struct Destination",
          {json::defaulted("max_fps", &D::max_fps), json::defaulted("mute_unfocused", &D::mute_unfocused),
           json::defaulted("ten_bit", &D::ten_bit).only_when_set(), json::defaulted("hdr", &D::hdr).only_when_set(),
           json::defaulted("chroma_444", &D::chroma_444).only_when_set(),
           json::defaulted("reduce_color", &D::reduce_color).only_when_set(),
           json::defaulted("fps_in_title", &D::fps_in_title).only_when_set(),
           json::defaulted("swap_ctrl_meta", &D::swap_ctrl_meta).only_when_set(),
           json::defaulted("throttle_unfocused", &D::throttle_unfocused).only_when_set(),
           json::defaulted("full_resolution", &D::full_resolution).only_when_set(),
           json::defaulted("audio_quality", &D::audio_quality).only_when_set(),
           json::defaulted("audio_mono", &D::audio_mono).only_when_set(),
           json::defaulted("start_fullscreen", &D::start_fullscreen).only_when_set(),
           json::defaulted("placements", &D::placements).only_when_set(),
           json::defaulted("pen_as_mouse", &D::pen_as_mouse).only_when_set(),
           json::defaulted("share_usb", &D::share_usb).only_when_set(),
           json::defaulted("max_monitors", &D::max_monitors).only_when_set(),
           json::defaulted("codec", &D::codec).only_when_set(),
           json::defaulted("last_used_unix_ms", &D::last_used_unix_ms)}};
}

json::Record<Connection> Connection::json_record() {
  using C = Connection;
  return {
      "struct Connection",
      {json::defaulted("id", &C::id), json::defaulted("name", &C::name), json::defaulted("broker", &C::broker),
       json::defaulted("tenant", &C::tenant), json::defaulted("desktop", &C::desktop),
       json::defaulted("portal", &C::portal).only_when_set(), json::defaulted("account", &C::account).only_when_set(),
       json::defaulted("host_id", &C::host_id), json::defaulted("last_used_unix_ms", &C::last_used_unix_ms)}};
}

json::Record<Settings> Settings::json_record() {
  using S = Settings;
  return {"struct Settings",
          {json::defaulted("max_fps", &S::max_fps),
           json::defaulted("mute_unfocused", &S::mute_unfocused),
           json::defaulted("ten_bit", &S::ten_bit).only_when_set(),
           json::defaulted("hdr", &S::hdr).only_when_set(),
           json::defaulted("chroma_444", &S::chroma_444).only_when_set(),
           json::defaulted("reduce_color", &S::reduce_color).only_when_set(),
           json::defaulted("fps_in_title", &S::fps_in_title).only_when_set(),
           json::defaulted("swap_ctrl_meta", &S::swap_ctrl_meta).only_when_set(),
           json::defaulted("throttle_unfocused", &S::throttle_unfocused).only_when_set(),
           json::defaulted("full_resolution", &S::full_resolution).only_when_set(),
           json::defaulted("audio_quality", &S::audio_quality).only_when_set(),
           json::defaulted("audio_mono", &S::audio_mono).only_when_set(),
           json::defaulted("start_fullscreen", &S::start_fullscreen).only_when_set(),
           json::defaulted("keep_sign_in", &S::keep_sign_in).only_when_set(),
           json::defaulted("orgs_collapsed", &S::orgs_collapsed).only_when_set(),
           json::defaulted("last_org", &S::last_org).only_when_set(),
           json::defaulted("open_last_org", &S::open_last_org).only_when_set(),
           json::defaulted("org_order", &S::org_order).only_when_set(),
           json::defaulted("pen_as_mouse", &S::pen_as_mouse).only_when_set(),
           json::defaulted("share_usb", &S::share_usb).only_when_set(),
           json::defaulted("max_monitors", &S::max_monitors).only_when_set(),
           json::defaulted("codec", &S::codec).only_when_set(),
           json::defaulted("download_folder", &S::download_folder).only_when_set(),
           json::defaulted("clipboard", &S::clipboard).only_when_set(),
           json::defaulted("destinations", &S::destinations),
           json::defaulted("connections", &S::connections)}};
}

Result<Settings> Settings::from_json(std::string_view text) { return json::parse<Settings>(text); }

std::string Settings::to_json() const { return json::to_text(*this, json::Layout::Indented); }

}  // namespace tavrel::settings
