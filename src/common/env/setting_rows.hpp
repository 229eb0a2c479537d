#pragma once

#include <optional>
#include <string_view>

#include "common/env/settings.hpp"

// Every setting, one row each: its name, what kind of value it takes, what holds when it is unset, and one line of
// what it does. Each is read from the environment, else under the older prefix VESK_, else from the machine
// settings file; the two marked as the environment's alone are read before that file can be. The README's table of
// settings is printed from these rows (toolchain/readme_settings.py), and `./dev lint` holds the two to each other.
namespace tavrel::env {

enum class SettingKind { Switch, Number, Bytes, Milliseconds, Word, Text, Path, Filter };

struct SettingRow {
  std::string_view name;
  SettingKind kind;
  std::string_view unset;    // what holds when it is not set
  std::string_view meaning;  // one line, for the README
  Settings::Text Settings::* text = nullptr;
  std::optional<Path> Settings::* path = nullptr;  // a path's field; neither for the environment's own two
};

namespace rows {
using enum SettingKind;

inline constexpr SettingRow kSettingRows[] = {
    {"TAVREL_LOG", Filter, "info",
     "the environment's alone: the log's levels, for every target or by target (`debug`, `info,vesk_quic=trace`)"},
    {"TAVREL_SETTINGS_FILE", Path, "`settings.toml` in the machine data folder",
     "the environment's alone: the machine settings file to read in place of the machine's own"},
    {"TAVREL_TLS_ROOTS", Path, "`tls\\ca.pem` in the machine data folder", "a PEM file of deployment roots to trust",
     &Settings::tls_roots},

    {"TAVREL_NO_REGISTER", Switch, "registers",
     "any value but `0` keeps `tavrel.exe` from registering for tickets and links", &Settings::no_register},
    {"TAVREL_DEV_CREDENTIAL", Text, "none",
     "the desktop program connects a saved connection on a development broker with this credential",
     &Settings::dev_credential},

    {"TAVREL_CLIENT_LOG_DIR", Path, "`%LOCALAPPDATA%\\tavrel\\logs`",
     "the folder of the viewer's session logs; `off`, `0`, `no`, `false` or blank keep none", nullptr,
     &Settings::client_log_dir},
    {"TAVREL_CLIENT_PRESENT", Word, "the person's choice",
     "`vsync` or `immediate`, over the person's choice and the `--present` option", &Settings::client_present},
    {"TAVREL_CLIENT_MAX_FPS", Number, "the person's choice",
     "the frame rate asked of the host, 1 to 240 or `auto`, where neither option nor preference says",
     &Settings::client_max_fps},
    {"TAVREL_CLIENT_MAX_MONITORS", Number, "the person's choice",
     "how many of the host's monitors to show, 1 to 4, where neither option nor preference says",
     &Settings::client_max_monitors},
    {"TAVREL_CLIENT_10BIT", Switch, "the person's choice", "`true` or `false`: ask for 10-bit video",
     &Settings::client_10bit},
    {"TAVREL_CLIENT_THROTTLE_UNFOCUSED", Switch, "the person's choice",
     "`true` or `false`: a lower frame rate while no viewer window has the keyboard",
     &Settings::client_throttle_unfocused},
    {"TAVREL_CLIENT_START_FULLSCREEN", Switch, "the person's choice",
     "`true` or `false`: the session window opens fullscreen", &Settings::client_start_fullscreen},
    {"TAVREL_CLIENT_AUDIO_QUALITY", Word, "the person's choice", "`low`, `standard`, `high` or `max`",
     &Settings::client_audio_quality},
    {"TAVREL_CLIENT_AUDIO_MONO", Switch, "the person's choice", "`true` or `false`: mono sound",
     &Settings::client_audio_mono},
    {"TAVREL_CLIENT_FULL_RESOLUTION", Switch, "the person's choice", "`true` or `false`: the host's full resolution",
     &Settings::client_full_resolution},
    {"TAVREL_CLIENT_REDUCE_COLOR", Switch, "the person's choice", "`true` or `false`: reduced colour",
     &Settings::client_reduce_color},
    {"TAVREL_CLIENT_FPS_IN_TITLE", Switch, "the person's choice",
     "`true` or `false`: the frame rate in the window's title", &Settings::client_fps_in_title},
    {"TAVREL_CLIENT_SWAP_CTRL_META", Switch, "the person's choice",
     "`true` or `false`: Ctrl and the Windows key change places", &Settings::client_swap_ctrl_meta},
    {"TAVREL_CLIENT_PEN_AS_MOUSE", Switch, "the person's choice", "`true` or `false`: a pen is sent as the mouse",
     &Settings::client_pen_as_mouse},
    {"TAVREL_CLIENT_MUTE_UNFOCUSED", Switch, "the person's choice",
     "`true` or `false`: silent while no viewer window has the keyboard", &Settings::client_mute_unfocused},
    {"TAVREL_CLIENT_CODEC", Word, "`auto`",
     "the one codec to offer the host, unless the person pinned one; one this computer cannot decode is ignored",
     &Settings::client_codec},
    {"TAVREL_CLIENT_444", Switch, "off",
     "`true` asks for 4:4:4 chroma where the person has not chosen; any value fixes the menu's mark",
     &Settings::client_444},
    {"TAVREL_HDR", Switch, "the display decides",
     "`on` or `off` (`1`, `yes`, `true`; `0`, `no`, `false`): HDR10 where the person has not chosen", &Settings::hdr},

    {"TAVREL_SURFACE_10BIT", Switch, "10-bit", "`0` draws on an 8-bit sRGB surface in place of the 10-bit one",
     &Settings::surface_10bit},
    {"TAVREL_ZEROCOPY", Switch, "on",
     "exactly `false`, `no` or `0` reads decoded pictures back into memory rather than keeping them on the GPU",
     &Settings::zero_copy},
    {"TAVREL_H264_FORCE_SOFTWARE", Switch, "unset", "any value keeps Media Foundation's decoders off the GPU",
     &Settings::h264_force_software},
    {"TAVREL_DXVA_ADAPTER", Text, "any adapter",
     "only an adapter whose name holds this text (in any case) decodes HEVC 4:4:4 through Direct3D 11 video",
     &Settings::dxva_adapter},
    {"TAVREL_CLIENT_444_DECODER", Word, "NVIDIA's, else the adapter's",
     "`dxva` decodes HEVC 4:4:4 through Direct3D 11 video even where NVIDIA's decoder would",
     &Settings::client_444_decoder},

    {"TAVREL_CLIENT_AUDIO_RESAMPLE", Switch, "on", "`false` (or `no`, `off`, `0`) turns the drift resampler off",
     &Settings::client_audio_resample},
    {"TAVREL_CLIENT_AUDIO_RATE_PPM", Number, "the drift controller",
     "pins the playback rate this many parts per million off, at most 5000 either way",
     &Settings::client_audio_rate_ppm},
    {"TAVREL_CLIENT_AUDIO_LOSS", Word, "`silence`",
     "`conceal` or `guess` fills a lost sound packet with the decoder's guess", &Settings::client_audio_loss},
    {"TAVREL_P2P_MEDIA", Switch, "on", "`0` keeps the media off the direct path", &Settings::p2p_media},

    {"TAVREL_CAPTURE_FRAMES", Number, "0",
     "the capture command also saves this many leading pictures, each in a numbered file", &Settings::capture_frames},
    {"TAVREL_CAPTURE_POINT_AT", Number, "none", "the capture command points at this monitor id (at most 65535)",
     &Settings::capture_point_at},

    {"TAVREL_STREAM_RECEIVE_WINDOW", Bytes, "4000000",
     "each stream's receive window; the connection's send window is four times it", &Settings::stream_receive_window},
    {"TAVREL_CC", Word, "`bbr`",
     "the congestion controller: `bbr`, `bbr-bounded` (`bounded`), `forwarder` (`relay`), `cubic`, `newreno`, `copa`",
     &Settings::cc},
    {"TAVREL_CC_BDP_MULTIPLE", Number, "4 (the forwarder's 2)",
     "the bounded controllers' window in bandwidth-delay products, at least 1", &Settings::cc_bdp_multiple},
    {"TAVREL_CC_TARGET_QUEUE_MS", Milliseconds, "250", "the queue that `bbr-bounded` aims for",
     &Settings::cc_target_queue_ms},
    {"TAVREL_CC_COPA_DELTA", Number, "0.04", "`copa`'s delta, above 0", &Settings::cc_copa_delta},
    {"TAVREL_GSO", Switch, "on", "`0` (`no`, `off`, `false`) sends each datagram on its own, without send offload",
     &Settings::gso},
    {"TAVREL_DATAGRAMS", Switch, "on", "`0` refuses QUIC datagrams: video and sound come on the stream",
     &Settings::datagrams},
    {"TAVREL_DATAGRAM_SEND_BUFFER", Bytes, "262144", "the bound of the queue of datagrams to send",
     &Settings::datagram_send_buffer},
    {"TAVREL_DATAGRAM_RECV_BUFFER", Bytes, "262144", "the bound of the queue of datagrams received",
     &Settings::datagram_recv_buffer},
    {"TAVREL_IDLE_TIMEOUT_MS", Milliseconds, "15000", "a connection that hears nothing for this long ends",
     &Settings::idle_timeout_ms},
    {"TAVREL_KEEPALIVE_MS", Milliseconds, "4000", "a quiet connection sends a keep-alive this often",
     &Settings::keepalive_ms},
    {"TAVREL_UDP_RECV_BUFFER", Bytes, "2097152", "the UDP socket's receive buffer", &Settings::udp_recv_buffer},
    {"TAVREL_UDP_SEND_BUFFER", Bytes, "1048576", "the UDP socket's send buffer", &Settings::udp_send_buffer},
    {"TAVREL_DSCP", Number, "32 (CS4)", "the DSCP code point the UDP socket marks its packets with; `0` marks none",
     &Settings::dscp},
};

}  // namespace rows

using rows::kSettingRows;

// A row's own unset text as the value a typed record starts from, so that the default is written once. Both fail the
// build unless the row exists and its text is a plain decimal ("4000000", "0.04").
consteval const SettingRow& setting_row(std::string_view name) {
  for (const SettingRow& row : kSettingRows) {
    if (row.name == name) return row;
  }
  throw "no setting has this name";
}

consteval uint64_t unset_count(std::string_view name) {
  const std::string_view text = setting_row(name).unset;
  if (text.empty()) throw "the setting's unset text is no number";
  uint64_t value = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') throw "the setting's unset text is no number";
    value = value * 10 + static_cast<uint64_t>(digit - '0');
  }
  return value;
}

// A fraction is its digits over a power of ten, each exact, so the one rounding is the division's: the same double
// as the literal.
consteval double unset_fraction(std::string_view name) {
  const std::string_view text = setting_row(name).unset;
  const size_t point = text.find('.');
  if (point == std::string_view::npos || point == 0 || point + 1 == text.size()) throw "the unset text is no fraction";
  uint64_t digits = 0;
  uint64_t scale = 1;
  for (size_t at = 0; at < text.size(); ++at) {
    if (at == point) continue;
    if (text[at] < '0' || text[at] > '9') throw "the setting's unset text is no fraction";
    digits = digits * 10 + static_cast<uint64_t>(text[at] - '0');
    if (at > point) scale *= 10;
  }
  return static_cast<double>(digits) / static_cast<double>(scale);
}

}  // namespace tavrel::env
