#include "viewer/capture/capture_command.hpp"

#include <asio/co_spawn.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/io_context.hpp>

#include <algorithm>
#include <charconv>
#include <limits>

#include "common/base/log.hpp"
#include "common/base/process.hpp"
#include "common/base/text.hpp"
#include "playback/video/capture_video_sink.hpp"
#include "playback/video/decodable_codecs.hpp"
#include "playback/video/hevc_444_support.hpp"
#include "stream/prefs/codec_choice.hpp"
#include "stream/session/audio_setups.hpp"
#include "stream/session/connect_session.hpp"
#include "stream/session/failure_text.hpp"
#include "stream/session/session_task.hpp"
#include "transport/async/deadline.hpp"
#include "transport/async/timer_precision.hpp"

// MinGW's GCC 14 at -O2 pairs Asio's coroutine-frame allocation, which falls back to the global operator new, with
// the frame's own operator delete, and calls it a mismatch; the two match by Asio's design.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tavrel::capture {
namespace {

using namespace asio::experimental::awaitable_operators;

constexpr log::Target kLog{"tavrel_client"};
constexpr Duration kCaptureWindow = 20s;
constexpr Duration kAfterFirstPicture = 1500ms;
constexpr Duration kPointerEvery = 250ms;
constexpr uint16_t kPointerMiddle = 30'000;

void print(std::string_view line) { write_stderr(std::string(line) + "\n"); }

constexpr uint32_t audio_kbps(uint32_t quality) {
  constexpr uint32_t kByQuality[] = {128, 48, 96, 128, 192};  // unset, low, standard, high, max
  return quality < std::size(kByQuality) ? kByQuality[quality] : 128;
}

// The one-shot notice that a picture was captured: the decode thread fires it, the race waits for it.
struct CapturedSignal {
  Sender<bool> fire;
  Receiver<bool> wait;
};

CapturedSignal captured_signal() {
  auto [sender, receiver] = make_channel<bool>(1);
  return {.fire = std::move(sender), .wait = std::move(receiver)};
}

// Never completes: a branch of the race that must not decide it.
Task<void> forever() {
  for (;;) co_await sleep_for(24h);
}

Task<void> pointing(std::optional<Sender<wire::TakenInput>> input, uint16_t monitor) {
  if (input) co_await capture_pointer_task(std::move(*input), monitor);
  co_await forever();
}

Task<RaceOutcome> open_path_session(const crypto::TrustRoots& roots, const session::SessionSettings& settings,
                                    session::ConnectRequest request, Instant deadline) {
  auto outcome = co_await by_deadline(deadline, session::connect_session(roots, settings, std::move(request)));
  if (!outcome) co_return RaceOutcome{.kind = RaceOutcome::Kind::TimedOut, .detail = {}};
  if (!*outcome) co_return RaceOutcome{.kind = RaceOutcome::Kind::SessionFailed, .detail = outcome->error().chain()};
  co_return RaceOutcome{.kind = RaceOutcome::Kind::SessionEnded,
                        .detail = std::to_string((*outcome)->summary.video_packets)};
}

Task<RaceOutcome> first_picture(Receiver<bool>& captured) {
  (void)co_await captured.receive();
  co_await sleep_for(kAfterFirstPicture);
  co_return RaceOutcome{.kind = RaceOutcome::Kind::Captured, .detail = {}};
}

session::ConnectRequest capture_request(broker::SessionGrant grant, std::shared_ptr<video::CaptureSink> sink,
                                        const Path& output, std::optional<Receiver<wire::TakenInput>> input,
                                        std::shared_ptr<lanes::ClipboardBackend> clipboard,
                                        lanes::ClipboardLimit clipboard_setting, const CaptureSettings& settings,
                                        const video::DecodeSettings& decode, const prefs::ViewerPrefs& preferences,
                                        const prefs::CodecChoice& codecs) {
  const bool chroma_444 = session::colour_request_check(false, preferences.chroma_444_wanted(), [&] {
    return video::hevc_444_decoder_support(decode).transform(
        [](const video::Hevc444Decoder& decoder) { return session::Hevc444Support{decoder.device, decoder.ten_bit}; });
  });
  return {
      .grant = std::move(grant),
      .identity = std::nullopt,
      .params = {.options = capture_options(preferences, chroma_444),
                 .codecs = prefs::codec_offer(codecs, settings.codec, [&] { return video::decodable_codecs(decode); }),
                 .audio = session::capture_audio_setup(),
                 .window = {.input = std::move(input),
                            .commands = std::nullopt,
                            .host_layout = std::make_shared<sinks::HostLayoutSlot>(),
                            .cursor = nullptr,
                            .clipboard = std::move(clipboard),
                            .clipboard_limits = {.person = clipboard_setting}},
                 .video = std::make_shared<video::CaptureVideoSink>(std::move(sink), output, decode, settings.burst)},
      .link = nullptr,
      .observer = {}};
}

std::string route_word(const broker::SessionGrant& grant) {
  const auto* native = std::get_if<broker::NativeHandoff>(&grant.handoff);
  return native && native->via_relay ? "via relay" : "direct";
}

Task<Result<>> capture_future(const crypto::TrustRoots& roots, const session::SessionSettings& session_settings,
                              video::DecodeSettings decode, CaptureRequest request) {
  const session::BrokerSource source{.broker = request.broker,
                                     .tenant = std::move(request.tenant),
                                     .credential = std::move(request.credential),
                                     .desktop = std::move(request.desktop)};
  CO_TRY_ASSIGN(auto granted, co_await session::obtain_broker_grant(roots, source, session_settings.transport));
  CapturedSignal signal = captured_signal();
  auto sink = std::make_shared<video::CaptureSink>([fire = signal.fire]() mutable {
    const auto fired = fire.try_send(true);  // a later picture finds the signal fired already, which is as good
    (void)fired;
  });

  const std::optional<uint16_t> point_at = request.settings.point_at;
  std::optional<Sender<wire::TakenInput>> pointer;
  std::optional<Receiver<wire::TakenInput>> input;
  if (point_at) {
    auto [sender, receiver] = make_channel<wire::TakenInput>(std::numeric_limits<size_t>::max());
    pointer.emplace(std::move(sender));
    input.emplace(std::move(receiver));
  }
  print(std::format("media {} for session {}", route_word(granted.grant), granted.grant.session));

  auto connect =
      capture_request(std::move(granted.grant), sink, request.output, std::move(input), std::move(request.clipboard),
                      request.clipboard_setting, request.settings, decode, *request.prefs, *request.codecs);
  const Instant deadline = Clock::now() + kCaptureWindow;
  auto race = co_await (open_path_session(roots, session_settings, std::move(connect), deadline) ||
                        first_picture(signal.wait) || pointing(std::move(pointer), point_at.value_or(0)));
  print(outcome_line(race.index() == 0 ? std::get<0>(race) : std::get<1>(race)));
  co_await session::release_broker_session(std::move(granted.connection));

  CO_TRY_ASSIGN(const auto lines, capture_result(*sink));
  for (const std::string& line : lines) print(line);
  co_return Result<>{};
}

}  // namespace

CaptureSettings CaptureSettings::of(const env::Settings& settings) {
  const auto& zero_copy = settings.zero_copy;
  return {.point_at = parse_point_at(settings.capture_point_at),
          .burst = video::parse_burst_count(settings.capture_frames),
          .zero_copy_asked = zero_copy && !trim(*zero_copy).empty(),
          .codec = prefs::CodecOverride::of(settings.client_codec)};
}

std::optional<uint16_t> parse_point_at(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  std::string_view text = trim(*value);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  uint16_t monitor = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), monitor);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return monitor;
}

Task<void> capture_pointer_task(Sender<wire::TakenInput> input, uint16_t monitor) {
  for (;;) {
    const wire::InputEvent event = wire::PointerMoved{.x = kPointerMiddle, .y = kPointerMiddle, .monitor = monitor};
    if (!input.try_send(event)) co_return;
    co_await sleep_for(kPointerEvery);
  }
}

media::SessionOptions capture_options(const prefs::ViewerPrefs& prefs, bool chroma_444) {
  using prefs::Switch;
  using prefs::TriState;
  media::SessionOptions options;
  options.initial_size = std::nullopt;
  options.render_size = std::nullopt;
  options.max_fps = std::nullopt;
  options.audio_format = media::AudioFormat{.max_kbps = audio_kbps(prefs.audio_quality()),
                                            .channels = static_cast<uint8_t>(prefs.is_on(Switch::AudioMono) ? 1 : 2)};
  options.max_monitors = static_cast<uint16_t>(prefs.effective_max_monitors());
  options.ten_bit = prefs.get(Switch::TenBit) == TriState::On;
  options.reduce_colour = prefs.get(Switch::ReduceColor) == TriState::On;
  options.full_resolution = prefs.get(Switch::FullResolution) != TriState::Off;
  options.hdr10 = false;
  options.chroma_444 = chroma_444;
  return options;
}

std::string outcome_line(const RaceOutcome& outcome) {
  switch (outcome.kind) {
    case RaceOutcome::Kind::Captured:
      return "frames captured; closing";
    case RaceOutcome::Kind::TimedOut:
      return "media client window elapsed without a frame";
    case RaceOutcome::Kind::SessionFailed:
      return "media client error: " + outcome.detail;
    case RaceOutcome::Kind::SessionEnded:
      return "media client ended: packets_ok=" + outcome.detail;
  }
  return {};
}

Result<std::vector<std::string>> capture_result(const video::CaptureSink& sink) {
  if (sink.saved.load()) {
    auto saved = sink.saved_list.get();
    std::ranges::stable_sort(saved, {}, &video::SavedCapture::monitor);
    std::vector<std::string> lines;
    lines.reserve(saved.size() + 1);
    for (const auto& entry : saved)
      lines.push_back(std::format("saved monitor {} to {}", entry.monitor, path_text(entry.path)));
    lines.push_back(std::format("captured {} monitor(s)", saved.size()));
    return lines;
  }
  if (sink.zero_copy.load()) return fail("the zero-copy path has no CPU pixels to save; re-run with TAVREL_ZEROCOPY=0");
  return fail("connected but captured no frame - did the host stream?");
}

Result<> run_capture_command(const crypto::TrustRoots& roots, const env::Settings& settings,
                             const session::SessionSettings& session_settings, CaptureRequest request) {
  const TimerPrecision precise;
  video::DecodeSettings decode = video::DecodeSettings::of(settings);
  // The pictures are to be saved: none may stay on the GPU, where zero-copy, on by default, would keep them. Only a
  // person who set TAVREL_ZEROCOPY asked for that path, and is told if it has nothing to save; a blank value asks
  // for nothing.
  if (!request.settings.zero_copy_asked) {
    decode.keep_in_memory = true;
    kLog.info("capture: decoded pictures are read back into memory to be saved (TAVREL_ZEROCOPY is not set)");
  }
  asio::io_context runtime;
  std::optional<Result<>> outcome;
  // Endpoints may still be winding down when the command has its answer; they go with the runtime.
  asio::co_spawn(runtime, capture_future(roots, session_settings, decode, std::move(request)),
                 [&](std::exception_ptr failure, Result<> done) {
                   if (failure) std::rethrow_exception(failure);
                   outcome = std::move(done);
                   runtime.stop();
                 });
  runtime.run();
  return std::move(*outcome);
}

}  // namespace tavrel::capture
