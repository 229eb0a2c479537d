#include "stream/media/greeting.hpp"

#include <algorithm>
#include <format>
#include <span>

#include "common/base/log.hpp"
#include "common/base/text.hpp"
#include "common/build_info/build_info.hpp"
#include "common/build_info/peer_build.hpp"
#include "stream/media/client_description.hpp"
#include "stream/wire/message_codec.hpp"
#include "transport/netinfo/pairing.hpp"

// MinGW's GCC 14 at -O2 pairs Asio's coroutine-frame allocation, which falls back to the global operator new, with
// the frame's own operator delete, and calls it a mismatch; the two match by Asio's design.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tavrel::media {

namespace {

constexpr log::Target kLog{"vesk_media::pipeline"};

// The host's build text is its own, of any length: it is cut before it is logged.
void log_build(std::string_view host_build) {
  const auto& ours = build_info::BuildInfo::current();
  const auto match = build_info::compare_peer_build(host_build, ours);
  switch (match.kind) {
    case build_info::BuildMatch::Kind::Same:
      kLog.debug("session: host build matches",
                 {{"host", cap_peer_text(build_info::describe_peer_build(*match.peer))}});
      break;
    case build_info::BuildMatch::Kind::Different:
      kLog.warn(
          "session: host and client are different builds -- usually harmless between releases, and the first thing "
          "to rule out if this session behaves oddly",
          {{"host", cap_peer_text(build_info::describe_peer_build(*match.peer))}, {"client", ours.to_text()}});
      break;
    case build_info::BuildMatch::Kind::Unknown:
      kLog.info("session: the host did not identify its build", {{"raw", cap_peer_text(host_build)}});
      break;
  }
}

std::string monitor_text(const wire::MonitorInfo& m) {
  return std::format("{}: {}x{} at ({}, {}) {} Hz", m.monitor_id, m.width, m.height, m.origin_x, m.origin_y,
                     m.refresh_hz);
}

// The host may advertise more screens than this viewer asked for; only the first it asked for are taken, and the
// rest never get a decoder or a place in the window's layout. The log lists what is taken, with the desktop they
// make, and counts the rest.
void publish_monitors(const std::vector<wire::MonitorInfo>& advertised, std::span<const wire::MonitorInfo> taken,
                      std::optional<uint32_t> asked_fps, sinks::HostLayoutSlot* layout) {
  if (layout) {
    auto published = layout->lock();
    published->monitors.assign(taken.begin(), taken.end());
    published->asked_fps = asked_fps;
  }
  const DesktopBounds bounds = virtual_desktop({taken.begin(), taken.end()});
  std::vector<std::string> listed;
  listed.reserve(taken.size());
  for (const auto& monitor : taken) listed.push_back(monitor_text(monitor));
  kLog.info("session: the host's monitor layout",
            {{"count", advertised.size()},
             {"virtual_desktop", std::format("{}x{} at ({}, {})", bounds.width, bounds.height, bounds.x, bounds.y)},
             {"monitors", listed}});
  if (advertised.empty()) {
    kLog.warn(
        "session: the host advertised NO monitors -- input mapping will have no virtual desktop to resolve against "
        "once it depends on this");
  }
  if (advertised.size() > taken.size()) {
    kLog.warn("session: the host advertised more screens than this client asked for; the rest get no decoder",
              {{"asked", taken.size()}, {"left_out", advertised.size() - taken.size()}});
  }
}

// A 64 MiB answer can name millions of candidates; the pairing reads only the first few, so only they are kept for
// the session, and the rest are counted.
std::vector<netinfo::Candidate> keep_usable_candidates(std::vector<netinfo::Candidate> offered) {
  if (offered.size() <= netinfo::kMostCandidates) return offered;
  kLog.info("p2p: the host offered more candidates than a direct path uses; only the first are kept",
            {{"kept", netinfo::kMostCandidates}, {"offered", offered.size()}});
  return {offered.begin(), offered.begin() + netinfo::kMostCandidates};
}

struct Feature {
  std::string_view label;
  std::string_view reason;
  bool asked;
  bool granted;
};

void log_colour_grants(const wire::Hello& hello, const wire::Accepted& accepted) {
  if (hello.ten_bit || accepted.ten_bit) {
    if (accepted.ten_bit) {
      kLog.info("video: 10-bit (HEVC Main10) granted by the host");
    } else {
      kLog.warn(
          "video: 10-bit was requested and the host refused it -- this session is 8-bit. The host's log says why "
          "(usually SUPPORT_10BIT_ENCODE=0, or a codec other than HEVC was negotiated).");
    }
  }
  const Feature features[] = {
      {"HDR10 (HEVC Main10, PQ, BT.2020)",
       "this session is SDR. The host's log says why: a capture that is 8-bit sRGB, an encoder with no 10-bit, or a "
       "codec other than HEVC",
       hello.hdr10, accepted.hdr10},
      {"4:4:4 chroma",
       "this session is 4:2:0. The host's log says why: an encoder that cannot do 4:4:4, or a codec that cannot carry "
       "it",
       hello.chroma_444, accepted.chroma_444},
  };
  for (const auto& feature : features) {
    if (feature.asked && feature.granted) {
      kLog.info(std::format("video: {} granted by the host", feature.label));
    } else if (feature.asked) {
      kLog.warn(
          std::format("video: {} was requested and the host will not send it -- {}", feature.label, feature.reason));
    } else if (feature.granted) {
      kLog.warn(std::format("video: the host is sending {} and this client did not ask for it", feature.label));
    }
  }
}

// An unset limit restricts nothing; "None" would name the direction that allows nothing.
std::string limit_text(lanes::ClipboardLimit limit) {
  return limit ? std::string(lanes::direction_name(*limit)) : "no limit";
}

lanes::ClipboardDirection narrow_clipboard(lanes::ClipboardDirection host, lanes::ClipboardLimits limits) {
  const lanes::ClipboardLimit narrowed = lanes::intersect(limits.effective(), host);
  const lanes::ClipboardDirection using_direction = narrowed.value_or(host);
  if (using_direction != host) {
    kLog.warn(
        "clipboard: the host answered more than the portal's ticket or this person's setting allows; holding to the "
        "narrower",
        {{"host", lanes::direction_name(host)},
         {"ticket", limit_text(limits.ticket)},
         {"person", limit_text(limits.person)},
         {"using", lanes::direction_name(using_direction)}});
  }
  return using_direction;
}

}  // namespace

wire::Hello make_hello(const HelloInputs& inputs) {
  const SessionOptions& options = inputs.options;
  return {
      .build = build_info::BuildInfo::current().build_id(),
      .session = inputs.session_id,
      .media_token = inputs.media_token,
      .initial_size = options.initial_size,
      .render_size = options.render_size,
      .max_fps = options.max_fps,
      .ten_bit = options.ten_bit,
      .max_monitors = std::clamp<uint16_t>(options.max_monitors, 1, 4),
      .reduce_colour = options.reduce_colour,
      .codecs = inputs.codecs,
      .datagrams = inputs.datagrams,
      .candidates = inputs.candidates,
      .nat_type = inputs.nat_type,
      .full_resolution = options.full_resolution,
      .hdr10 = options.hdr10,
      .chroma_444 = options.chroma_444,
      .client = this_client(),
      .client_cert_sha256 = inputs.client_cert_sha256,
  };
}

DesktopBounds virtual_desktop(const std::vector<wire::MonitorInfo>& monitors) {
  if (monitors.empty()) return {};
  int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
  for (const auto& m : monitors) {
    left = std::min<int64_t>(left, m.origin_x);
    top = std::min<int64_t>(top, m.origin_y);
    right = std::max<int64_t>(right, int64_t{m.origin_x} + m.width);
    bottom = std::max<int64_t>(bottom, int64_t{m.origin_y} + m.height);
  }
  return {.x = left, .y = top, .width = right - left, .height = bottom - top};
}

Result<AcceptedFacts> judge_answer(const wire::Hello& hello, wire::MediaHostToClient answer, bool has_connection,
                                   lanes::ClipboardLimits limits, sinks::HostLayoutSlot* layout) {
  if (const auto* error = std::get_if<wire::HostError>(&answer))
    return fail("media rejected: {}", cap_peer_text(error->text));
  auto* accepted = std::get_if<wire::Accepted>(&answer);
  // Only the variant and its sizes: the message may hold clipboard text or megabytes of picture.
  if (!accepted) return fail("unexpected media reply: {}", wire::describe(answer));

  log_build(accepted->build);
  AcceptedFacts facts{.pairs = netinfo::pair_candidates(hello.candidates, accepted->candidates),
                      .host_candidates = keep_usable_candidates(std::move(accepted->candidates))};
  const size_t asked = std::max<size_t>(hello.max_monitors, 1);
  const std::span<const wire::MonitorInfo> taken =
      std::span(accepted->monitors).first(std::min(asked, accepted->monitors.size()));
  publish_monitors(accepted->monitors, taken, hello.max_fps, layout);
  log_colour_grants(hello, *accepted);
  if ((accepted->datagram_video || accepted->datagram_audio) && !has_connection) {
    return fail("host chose datagram media but this client has no connection");
  }
  facts.datagram_video = accepted->datagram_video;
  facts.datagram_audio = accepted->datagram_audio;
  facts.clipboard = narrow_clipboard(accepted->clipboard, limits);
  facts.folder = accepted->folder;
  facts.monitors.assign(taken.begin(), taken.end());
  return facts;
}

Task<Result<std::optional<AcceptedFacts>>> greet(quic::SendStream& send, quic::RecvStream& recv,
                                                 const wire::Hello& hello, bool has_connection,
                                                 lanes::ClipboardLimits limits, sinks::HostLayoutSlot* layout,
                                                 const WindowClose& window) {
  CO_TRY(co_await wire::send_message(send, hello));
  // The answer can be 64 MiB from a host that takes its time: the window's close does not wait for it.
  auto read = co_await window.unless_closed(wire::recv_host_message(recv));
  if (!read) co_return std::optional<AcceptedFacts>();
  CO_TRY_ASSIGN(wire::MediaHostToClient answer, std::move(*read));
  CO_TRY_ASSIGN(AcceptedFacts facts, judge_answer(hello, std::move(answer), has_connection, limits, layout));
  co_return std::optional(std::move(facts));
}

}  // namespace tavrel::media
