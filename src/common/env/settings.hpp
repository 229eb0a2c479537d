#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/base/file.hpp"

// Every setting of both programs as this process read it, once, at its start: the texts as found, untrimmed and in
// their own case. Each program's start-up makes from them the typed records its parts take (the transport's tuning,
// the session's, the preferences' overrides, the decoders'), so that each is read in one place, by its field. What each
// setting means is its row in setting_rows.hpp, which also makes the README's table. Read once, never changed after, so
// any thread may read it.
namespace tavrel::env {

struct Settings {
  using Text = std::optional<std::string>;  // none when unset; a value that is not Unicode counts as unset

  // Trust
  Text tls_roots;

  // The desktop program
  Text no_register;
  Text dev_credential;

  // The viewer's start-up, its log and its preferences' overrides
  std::optional<Path> client_log_dir;  // a path need not be Unicode
  Text client_present;
  Text client_max_fps;
  Text client_max_monitors;
  Text client_10bit;
  Text client_throttle_unfocused;
  Text client_start_fullscreen;
  Text client_audio_quality;
  Text client_audio_mono;
  Text client_full_resolution;
  Text client_reduce_color;
  Text client_fps_in_title;
  Text client_swap_ctrl_meta;
  Text client_pen_as_mouse;
  Text client_mute_unfocused;
  Text client_codec;
  Text client_444;
  Text hdr;
  std::optional<bool> hdr_switch;  // hdr read as a switch: none when unset or not one of the switch words

  // Decoding and presenting
  Text surface_10bit;
  Text zero_copy;
  Text h264_force_software;
  Text dxva_adapter;
  Text client_444_decoder;

  // Sound and the media session
  Text client_audio_resample;
  Text client_audio_rate_ppm;
  Text client_audio_loss;
  Text p2p_media;

  // The capture command
  Text capture_frames;
  Text capture_point_at;

  // The transport
  Text stream_receive_window;
  Text cc;
  Text cc_bdp_multiple;
  Text cc_target_queue_ms;
  Text cc_copa_delta;
  Text gso;
  Text datagrams;
  Text datagram_send_buffer;
  Text datagram_recv_buffer;
  Text idle_timeout_ms;
  Text keepalive_ms;
  Text udp_recv_buffer;
  Text udp_send_buffer;
  Text dscp;

  // Every row's value through `lookup`, which answers a setting's name with its text (the process: env::var, the
  // older prefix, the machine settings file).
  static Settings read(const std::function<Text(std::string_view name)>& lookup,
                       const std::function<std::optional<Path>(std::string_view name)>& lookup_path);

  // A record of the given values, the rest unset: what a test hands in. A name that is no row panics.
  static Settings of(std::initializer_list<std::pair<std::string_view, std::string_view>> values);
};

// The process's settings: read on the first call, which each program's start-up makes before it does anything a
// setting bears on, and never again. The first lookup reads the machine settings file and logs what became of it.
const Settings& process_settings();

// The switch words that HDR takes, in any letter case: 1, on, yes, true; 0, no, off, false.
std::optional<bool> parse_switch(std::string_view text);

}  // namespace tavrel::env
