#include "desktop/views/settings_page.hpp"

namespace tavrel::views {

WorkingValues WorkingValues::of(const settings::Settings& s) {
  WorkingValues values;
  values.max_fps = s.max_fps.value_or(30);
  values.max_monitors = s.max_monitors.value_or(1);
  values.codec = s.codec;
  values.ten_bit = s.ten_bit.value_or(false);
  values.hdr = s.hdr.value_or(false);
  values.chroma_444 = s.chroma_444.value_or(false);
  values.play_in_background = !s.mute_unfocused.value_or(true);
  values.reduce_color = s.reduce_color.value_or(false);
  values.throttle_unfocused = s.throttle_unfocused.value_or(false);
  values.keep_sign_in = s.keep_sign_in.value_or(true);
  return values;
}

std::optional<settings::Change> working_change(const WorkingValues& before, const WorkingValues& after) {
  if (before == after) return std::nullopt;
  return [before, after](settings::Settings& s) {
    if (after.max_fps != before.max_fps) s.max_fps = after.max_fps;
    if (after.max_monitors != before.max_monitors) s.max_monitors = after.max_monitors;
    if (after.codec != before.codec) s.codec = after.codec;
    if (after.ten_bit != before.ten_bit) s.ten_bit = after.ten_bit;
    if (after.hdr != before.hdr) s.hdr = after.hdr;
    if (after.chroma_444 != before.chroma_444) s.chroma_444 = after.chroma_444;
    if (after.play_in_background != before.play_in_background) s.mute_unfocused = !after.play_in_background;
    if (after.reduce_color != before.reduce_color) s.reduce_color = after.reduce_color;
    if (after.throttle_unfocused != before.throttle_unfocused) s.throttle_unfocused = after.throttle_unfocused;
    if (after.keep_sign_in != before.keep_sign_in) s.keep_sign_in = after.keep_sign_in;
  };
}

}  // namespace tavrel::views
