#pragma once

#include <tuple>

#include "stream/wire/client_message.hpp"
#include "stream/wire/clipboard_wire.hpp"
#include "stream/wire/host_message.hpp"
#include "stream/wire/layout.hpp"

// The field order of every record on the media stream, its lanes and its datagrams.
namespace tavrel::wire {

template <>
struct EnumCount<VideoCodec> : std::integral_constant<uint32_t, kVideoCodecCount> {};
template <>
struct EnumCount<CodecTier> : std::integral_constant<uint32_t, 2> {};
template <>
struct EnumCount<AudioCodec> : std::integral_constant<uint32_t, 2> {};
template <>
struct EnumCount<ClipboardDirection> : std::integral_constant<uint32_t, kEnumCount<ClipboardDirection>> {};
template <>
struct EnumCount<FolderAccess> : std::integral_constant<uint32_t, 3> {};
template <>
struct EnumCount<CandidateKind> : std::integral_constant<uint32_t, 3> {};
template <>
struct EnumCount<nat::NatType> : std::integral_constant<uint32_t, kEnumCount<nat::NatType>> {};
template <>
struct EnumCount<PenPhase> : std::integral_constant<uint32_t, 5> {};
template <>
struct EnumCount<Agreement> : std::integral_constant<uint32_t, 2> {};
template <>
struct EnumCount<PayloadForm> : std::integral_constant<uint32_t, 2> {};

#define TAVREL_WIRE_LAYOUT(Type, ...)                       \
  template <>                                               \
  struct Layout<Type> {                                     \
    using T = Type;                                         \
    static constexpr auto fields = std::tuple{__VA_ARGS__}; \
  }
#define TAVREL_WIRE_EMPTY(Type)                  \
  template <>                                    \
  struct Layout<Type> {                          \
    static constexpr auto fields = std::tuple{}; \
  }

TAVREL_WIRE_LAYOUT(CodecSupport, &T::codec, &T::tier);
TAVREL_WIRE_LAYOUT(netinfo::Candidate, &T::kind, &T::addr);
TAVREL_WIRE_LAYOUT(StageTimings, &T::capture_us, &T::encode_us, &T::send_queue_us);
TAVREL_WIRE_LAYOUT(EncodedPacket, &T::pts_ms, &T::keyframe, &T::rung, &T::codec, &T::width, &T::height, &T::timings,
                   &T::data, &T::monitor_id);
TAVREL_WIRE_LAYOUT(AudioPacket, &T::seq, &T::pts_ms, &T::codec, &T::sample_rate, &T::channels, &T::data);
TAVREL_WIRE_LAYOUT(AudioDatagram, &T::current, &T::previous);
TAVREL_WIRE_LAYOUT(MonitorInfo, &T::monitor_id, &T::width, &T::height, &T::origin_x, &T::origin_y, &T::refresh_hz);
TAVREL_WIRE_LAYOUT(ClipboardWire, &T::form, &T::bytes);

// The host's messages.
TAVREL_WIRE_LAYOUT(Accepted, &T::build, &T::ten_bit, &T::hdr10, &T::chroma_444, &T::datagram_video, &T::datagram_audio,
                   &T::clipboard, &T::folder, &T::monitors, &T::candidates);
TAVREL_WIRE_LAYOUT(HostClipboard, &T::text);
TAVREL_WIRE_LAYOUT(HostError, &T::text);
TAVREL_WIRE_EMPTY(HostEnd);
TAVREL_WIRE_LAYOUT(EchoReply, &T::token);
TAVREL_WIRE_LAYOUT(CursorShape, &T::serial, &T::width, &T::height, &T::hotspot_x, &T::hotspot_y, &T::rgba);
TAVREL_WIRE_LAYOUT(CursorState, &T::serial, &T::x, &T::y, &T::visible);
TAVREL_WIRE_LAYOUT(CursorEmbedded, &T::embedded);
TAVREL_WIRE_LAYOUT(HostDisplayChanged, &T::monitor_id, &T::width, &T::height);

// Input.
TAVREL_WIRE_LAYOUT(PointerMoved, &T::x, &T::y, &T::monitor);
TAVREL_WIRE_LAYOUT(PointerDelta, &T::dx, &T::dy);
TAVREL_WIRE_EMPTY(LeftButton);
TAVREL_WIRE_EMPTY(RightButton);
TAVREL_WIRE_EMPTY(MiddleButton);
TAVREL_WIRE_LAYOUT(OtherButton, &T::code);
TAVREL_WIRE_LAYOUT(ButtonChanged, &T::button, &T::down);
TAVREL_WIRE_LAYOUT(Wheel, &T::dx, &T::dy);
TAVREL_WIRE_LAYOUT(Key, &T::code, &T::down);
TAVREL_WIRE_LAYOUT(TextInput, &T::first, &T::bytes);
TAVREL_WIRE_EMPTY(CtrlAltDel);
TAVREL_WIRE_LAYOUT(Pen, &T::x, &T::y, &T::monitor, &T::phase, &T::pressure, &T::tilt, &T::rotation, &T::buttons);

// The viewer's messages.
TAVREL_WIRE_LAYOUT(ClientDescription, &T::name, &T::version, &T::os, &T::kind);
TAVREL_WIRE_LAYOUT(Hello, &T::version, &T::build, &T::session, &T::media_token, &T::initial_size, &T::render_size,
                   &T::max_fps, &T::ten_bit, &T::max_monitors, &T::reduce_colour, &T::codecs, &T::datagrams,
                   &T::reserved_count, &T::reserved_flag, &T::candidates, &T::nat_type, &T::full_resolution, &T::hdr10,
                   &T::chroma_444, &T::client, &T::client_cert_sha256);
TAVREL_WIRE_LAYOUT(BurstReport, &T::first, &T::second, &T::third, &T::fourth);
TAVREL_WIRE_LAYOUT(LinkReport, &T::loss, &T::goodput_kbps, &T::received_kbps, &T::rtt_ms, &T::arrival_skew_ms,
                   &T::datagram_bursts, &T::audio_loss_pct, &T::decoder_stalls, &T::bytes, &T::interval_ms);
TAVREL_WIRE_LAYOUT(ClientAudio, &T::packet);
TAVREL_WIRE_LAYOUT(Input, &T::event);
TAVREL_WIRE_EMPTY(Leaving);
TAVREL_WIRE_EMPTY(RequestKeyframe);
TAVREL_WIRE_LAYOUT(ClientClipboard, &T::text);
TAVREL_WIRE_LAYOUT(Resize, &T::width, &T::height, &T::monitor);
TAVREL_WIRE_LAYOUT(AudioOn, &T::on);
TAVREL_WIRE_LAYOUT(MaxFrameRate, &T::fps);
TAVREL_WIRE_LAYOUT(Echo, &T::token);
TAVREL_WIRE_LAYOUT(WordSequence, &T::first, &T::words);
TAVREL_WIRE_LAYOUT(FullResolution, &T::on);

#undef TAVREL_WIRE_LAYOUT
#undef TAVREL_WIRE_EMPTY

}  // namespace tavrel::wire
