#include "stream/media/session.hpp"

#include <asio/this_coro.hpp>

#include "common/base/enum_table.hpp"
#include "common/base/panic.hpp"
#include "stream/lanes/typing_lane.hpp"
#include "stream/media/command_handler.hpp"
#include "stream/media/media_loop.hpp"
#include "stream/paths/session_totals.hpp"
#include "transport/async/select.hpp"

// MinGW's GCC 14 at -O2 pairs Asio's coroutine-frame allocation, which falls back to the global operator new, with
// the frame's own operator delete, and calls it a mismatch; the two match by Asio's design.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tavrel::media {

namespace {

constexpr log::Target kLog{"vesk_media::pipeline"};
constexpr Duration kTick = 250ms;
constexpr Duration kReaderWait = 2s;

// The loop's sources, each named for its place among the wait's arguments: the order in which the loop takes them
// when several are ready at once. A source is added here, in its place, and in the wait and the switch: the wait
// refuses to build with a count that differs, and the switch with a name that has no case.
enum class Source : size_t {
  Reports,
  Commands,
  InputLaneEnd,
  Input,
  DirectConnections,
  Attached,
  Redialled,
  DecodeRoom,
  Datagram,
  DirectMessages,
  Host,
};
constexpr size_t kSources = static_cast<size_t>(Source::Host) + 1;

// The loop's wait, given one argument for each `Source`, in its order. It hands on the wait's own task.
template <class... Sources>
Task<std::optional<size_t>> wait_on(Instant deadline, const Sources&... sources) {
  static_assert(sizeof...(Sources) == kSources, "every source of the loop's wait is named in Source, in its place");
  return first_ready(deadline, sources...);
}

HelloInputs hello_inputs(const SessionInputs& in) {
  return {
      .session_id = in.session_id,
      .media_token = in.media_token,
      .options = in.options,
      .codecs = in.codecs,
      .candidates = in.plan.candidates,
      .client_cert_sha256 = in.plan.tls ? std::optional(in.plan.tls->client_pin) : std::nullopt,
      .nat_type = in.relay ? in.relay->nat_type : std::nullopt,
      .datagrams = in.connection && in.connection->max_datagram_size() > 0,
  };
}

std::vector<VideoCodec> offered_codecs(const std::vector<CodecSupport>& codecs) {
  std::vector<VideoCodec> offered;
  offered.reserve(codecs.size());
  for (const CodecSupport& support : codecs) offered.push_back(support.codec);
  return offered;
}

}  // namespace

MediaLoop::MediaLoop(SessionInputs inputs, AcceptedFacts facts, Executor executor)
    : accepted_at_(Clock::now()),
      in_(std::move(inputs)),
      window_(in_.window.input),
      facts_(std::move(facts)),
      executor_(std::move(executor)),
      video_({.monitors = facts_.monitors,
              .offered = offered_codecs(in_.codecs),
              .rate_limit_kbps = in_.handles.rate_limit ? std::optional(in_.handles.fixed.rate_kbps) : std::nullopt,
              .lost = in_.window.pictures_lost,
              .line_figures = [this] { return line_figures(); },
              .datagram_losses = facts_.datagram_video ? std::function([this] { return datagram_losses(); })
                                                       : std::function<DatagramLosses()>{}},
             summary_, Clock::now()),
      host_handler_(in_.window.cursor, in_.window.host_layout, summary_),
      tick_(kTick),
      audio_out_(in_.audio),
      link_(in_.handles,
            {.fixed = in_.handles.fixed,
             .video_datagrams = facts_.datagram_video,
             .audio_datagrams = facts_.datagram_audio},
            Clock::now()),
      datagram_line_(datagram_shared_, in_.handles.link) {
  if (in_.audio.decoder) {
    audio_in_.emplace(sound::AudioReceiver::depth_for(facts_.datagram_audio), in_.audio.loss_mode, in_.audio.decoder,
                      in_.audio.sink);
  }
}

void MediaLoop::host_source_over(bool& source) {
  source = true;
  if (stream_over_ && datagrams_over_) {
    end({SessionEnd::Kind::StreamEnded});
  } else if (stream_over_) {
    after_stream_.stream_over(Clock::now());
    kLog.info("host stream over; the session goes on while the host's datagrams come");
  }
}

void MediaLoop::start_decoding() {
  ensure(in_.video != nullptr, "a media session is handed a video sink");
  auto [reports, reports_in] = make_channel<DecodeReport>(kUnbounded);
  reports_.emplace(std::move(reports_in));
  decoder_ = std::make_unique<DecodeThread>(in_.video, std::move(reports));
}

Task<void> MediaLoop::set_up() {
  if (in_.window.host_folder) in_.window.host_folder->set(facts_.folder);
  kLog.info("file transfer permission from host", {{"level", static_cast<int>(facts_.folder)}});
  // A lane waits for the host to allow one more stream. Once the window has closed the rest of the set-up still
  // runs, so that the wind-down finds what it stops, and the loop then ends before its first wait.
  if (!co_await window_.unless_closed(open_input_lane()) || !co_await window_.unless_closed(start_clipboard())) {
    kLog.info("session: the window closed while the session's lanes were being opened");
    end({SessionEnd::Kind::WindowClosed});
  }
  if (in_.options.audio_format) request_audio_quality(*in_.options.audio_format);
  tick_.take(Clock::now());

  auto [messages, messages_in] = make_channel<wire::MediaHostToClient>(kUnbounded);
  host_messages_.emplace(std::move(messages_in));
  start_decoding();
  start_datagrams();
  reader_.emplace(executor_,
                  datagrams::host_stream_reader(std::move(in_.control_recv), reader_shared_, std::move(messages)));
  start_media_path();
}

void MediaLoop::start_media_path() {
  paths::MediaPathLinks links{.executor = executor_,
                              .session_id = in_.session_id,
                              .media_token = in_.media_token,
                              .media_connection = in_.connection,
                              .connection_slot = in_.handles.connection,
                              .reader_shared = reader_shared_,
                              .datagram_receiver = [this]() -> std::optional<datagrams::DatagramReceiver> {
                                if (!(facts_.datagram_video || facts_.datagram_audio)) return std::nullopt;
                                return datagrams::DatagramReceiver(datagram_shared_, in_.handles.link, reader_shared_);
                              }};
  path_.emplace(std::move(links), in_.plan, facts_.pairs, Clock::now());
  path_->start(in_.plan.candidates, facts_.host_candidates);
}

void MediaLoop::start_datagrams() {
  if (!in_.connection || !(facts_.datagram_video || facts_.datagram_audio)) {
    datagrams_over_ = true;
    return;
  }
  auto [messages, messages_in] = make_channel<wire::MediaHostToClient>(kUnbounded);
  datagram_messages_.emplace(std::move(messages_in));
  datagrams_.emplace(executor_, datagrams::datagram_task(
                                    *in_.connection, std::move(messages),
                                    datagrams::DatagramReceiver(datagram_shared_, in_.handles.link, reader_shared_)));
}

Task<void> MediaLoop::run() {
  // The loop's sources, in the order it takes them when several are ready at once; the tick comes before all.
  Maybe<Receiver<DecodeReport>> reports(&*reports_);
  Maybe<Receiver<sinks::SessionCommand>> commands(in_.window.commands ? &*in_.window.commands : nullptr);
  Maybe<SideTask> input_lane_end(input_lane_ ? &*input_lane_ : nullptr);
  Maybe<Receiver<wire::TakenInput>> input(in_.window.input ? &*in_.window.input : nullptr);
  Maybe<Receiver<paths::DirectConnection>> direct_connections(&path_->connections());
  Maybe<Receiver<paths::AttachOutcome>> attached(&path_->attached());
  Maybe<Receiver<paths::RedialReport>> redialled(&path_->redials());
  Maybe<DecodeChannel> decode_room;
  Maybe<Receiver<wire::MediaHostToClient>> direct_messages(&path_->direct_messages());
  Maybe<Receiver<wire::MediaHostToClient>> datagram(datagram_messages_ ? &*datagram_messages_ : nullptr);
  Maybe<Receiver<wire::MediaHostToClient>> host(&*host_messages_);
  while (!end_) {
    const Instant now = Clock::now();
    if (tick_.due(now)) {
      tick_.take(now);
      co_await on_tick(now);
      continue;
    }
    decode_room.arm(video_.holding() ? &decoder_->channel() : nullptr);
    const auto ready = co_await wait_on(tick_.next(), reports, commands, input_lane_end, input, direct_connections,
                                        attached, redialled, decode_room, datagram, direct_messages, host);
    if (!ready) continue;
    switch (static_cast<Source>(*ready)) {
      case Source::Reports:
        if (reports_->is_finished()) co_return;  // the decode thread has gone
        co_await on_report();
        break;
      case Source::Commands:
        if (in_.window.commands->is_finished()) {
          commands.arm(nullptr);  // the window sends no more commands; that ends nothing
        } else {
          co_await on_command();
        }
        break;
      case Source::InputLaneEnd:
        end({SessionEnd::Kind::WindowClosed});
        break;
      case Source::Input:
        co_await on_input();
        break;
      case Source::DirectConnections:
        path_->on_connection();
        break;
      case Source::Attached:
        if (auto moved = path_->on_attached()) {
          link_.path_changed();
          co_await lanes_follow_media(std::move(*moved));
        }
        break;
      case Source::Redialled:
        path_->on_redial();
        break;
      case Source::DecodeRoom:
        if (!video_.feed(decoder_->channel())) co_return;
        break;
      case Source::Datagram:
        if (datagram_messages_->is_finished()) {
          datagram.arm(nullptr);
          host_source_over(datagrams_over_);
        } else {
          co_await on_datagram_message();
        }
        break;
      case Source::DirectMessages:
        if (auto message = path_->direct_messages().try_receive()) {
          co_await route(std::move(*message), host_messages_->queued() + path_->direct_messages().queued());
        }
        break;
      case Source::Host:
        if (host_messages_->is_finished()) {  // the stream ended, reset or carried something undecodable
          host.arm(nullptr);
          host_source_over(stream_over_);
        } else {
          co_await on_host_message();
        }
        break;
    }
  }
}

Task<void> MediaLoop::on_tick(Instant now) {
  if (after_stream_.quiet(now)) {
    kLog.info("host stream over and no datagram came for 3 s; ending the session");
    end({SessionEnd::Kind::StreamEnded});
    co_return;
  }
  if (auto ask = video_.on_tick(now, decoder_->waiting().load())) co_await send(*ask);
  // Without a lane the clipboard goes on the media stream, polled every other tick.
  if (clipboard_ && !clipboard_lane_ && (++ticks_ % 2) == 0) {
    if (auto text = clipboard_->lock()->poll(now)) co_await send(wire::ClientClipboard{std::move(*text)});
  }
  if (auto back = path_->on_tick()) {
    link_.path_changed();  // the echo and the estimator start again, whatever the route
    if (back->lanes_to) co_await lanes_follow_media(std::move(*back->lanes_to));
  }
  co_await echo_and_report(now);
}

Task<void> MediaLoop::echo_and_report(Instant now) {
  if (auto echo = link_.echo_due(now)) {
    if (co_await wire::send_message(media_send(), *echo)) link_.echo_sent(echo->token, now);
  }
  co_await send_link_report(now);
}

Task<void> MediaLoop::send_link_report(Instant now) {
  std::optional<link::AudioCounts> audio;
  if (audio_in_) {
    const sound::JitterCounters& counts = audio_in_->jitter().counters();
    audio = link::AudioCounts{.stored = counts.stored,
                              .lost = counts.lost,
                              .late = counts.late,
                              .resyncs = counts.resyncs,
                              .held_packets = audio_in_->jitter().held()};
  }
  co_await send(link_.report(now, audio, summary_.decoder_stalls));
}

Task<void> MediaLoop::on_report() {
  while (auto report = reports_->try_receive()) {
    if (auto ask = video_.on_report(*report, Clock::now())) co_await send(*ask);
  }
}

Task<void> MediaLoop::on_command() {
  const auto command = in_.window.commands->try_receive();
  if (!command) co_return;
  // Typing goes where the media is: on the direct connection while the media is on it.
  const quic::Connection* direct = path_->direct_connection();
  const std::optional<quic::Connection> typing_on = direct ? std::optional(*direct) : in_.connection;
  const CommandOutcome outcome =
      handle_command(*command, video_, in_.window.clipboard_limits.effective(), typing_on.has_value());
  if (outcome.send) co_await send(*outcome.send);
  if (outcome.audio_quality) request_audio_quality(*outcome.audio_quality);
  if (outcome.type_text) {
    std::erase_if(typing_, [](const SideTask& task) { return task.ready(); });
    typing_.emplace_back(executor_, lanes::typing_task(*outcome.type_text, *typing_on));
  }
}

Task<void> MediaLoop::on_input() {
  auto event = in_.window.input->try_receive();
  if (!event) {
    end({SessionEnd::Kind::WindowClosed});
    co_return;
  }
  co_await send(wire::Input{std::move(event->event)});
}

Task<void> MediaLoop::on_host_message() {
  if (auto message = host_messages_->try_receive()) co_await route(std::move(*message), host_messages_->queued());
}

Task<void> MediaLoop::on_datagram_message() {
  if (auto message = datagram_messages_->try_receive()) {
    after_stream_.datagram(Clock::now());
    co_await route(std::move(*message), host_messages_->queued() + datagram_messages_->queued());
  }
}

// Stream and datagrams alike.
Task<void> MediaLoop::route(wire::MediaHostToClient message, size_t waiting) {
  if (auto* packet = std::get_if<wire::EncodedPacket>(&message)) {
    const Instant now = Clock::now();
    const uint64_t bytes = packet->data.size();
    const uint64_t pts_ms = packet->pts_ms;
    const VideoActions actions = video_.on_packet(std::move(*packet), now, decoder_->channel(), waiting);
    // Late packets count as arrived; those the rate limit or an unknown monitor threw away do not.
    if (actions.placed) link_.on_video_packet(bytes, pts_ms, now);
    co_await send_all(actions.send);
    if (actions.decoder_gone) end({SessionEnd::Kind::StreamEnded});
    if (actions.reached_decoding && link_.on_decoding()) {
      co_await send_link_report(now);
      tick_.restart(now);
    }
    if (auto audio = audio_out_.on_video_packet(in_.handles.fixed.rate_kbps)) {
      co_await send(wire::ClientAudio{std::move(*audio)});
    }
    co_return;
  }
  if (auto* audio = std::get_if<wire::AudioPacket>(&message); audio && audio_in_) {
    audio_in_->on_packet(std::move(*audio));
    co_return;
  }
  if (const auto* update = std::get_if<wire::HostClipboard>(&message)) {
    apply_host_clipboard(*update);
    co_return;
  }
  if (const auto* reply = std::get_if<wire::EchoReply>(&message)) {
    if (auto rtt_ms = link_.on_echo_reply(reply->token, Clock::now())) path_->on_echo_rtt(*rtt_ms);
    co_return;
  }
  if (auto outcome = host_handler_.handle(std::move(message))) end(std::move(*outcome));
}

Task<SessionOutcome> MediaLoop::wind_down() {
  summary_.accepted_for = Clock::now() - accepted_at_;  // how long the session ran, not its waits below
  decoder_->stop();
  path_->stop_attempts();
  if (input_lane_) {
    input_lane_->stop();
    co_await input_lane_->ended();
  }
  audio_quality_lane_.reset();
  clipboard_retire_.reset();
  clipboard_lane_.reset();
  retired_clipboard_lanes_.clear();
  typing_.clear();
  summary_.clipboard_sent = clipboard_sent_->load();
  co_await send(wire::Leaving{});           // on the stream of the path the media is on
  std::ignore = in_.control_send.finish();  // the host may already have gone; Leaving was written
  // Closing the connection discards what has not left yet, and a host whose stream has ended holds nothing back
  // below: on a busy link Leaving could still be waiting for room when the session returned.
  (void)co_await within(kReaderWait, media_send().flushed());
  if (datagrams_) datagrams_->stop();
  if (!co_await within(kReaderWait, reader_->ended())) reader_->stop();
  summary_.datagram_frames_skipped = datagram_shared_->delivery().frames_skipped;
  paths::log_session_totals("client", in_.connection);
  path_->wind_down();
  if (audio_in_) summary_.audio = audio_in_->finish();
  summary_.audio.sent_kbps = audio_out_.rung_kbps();
  const SessionEnd outcome = end_.value_or(SessionEnd{SessionEnd::Kind::StreamEnded});
  kLog.info("session: the media session ended", {{"end", kind_name(outcome.kind)},
                                                 {"packets", summary_.video_packets},
                                                 {"decoded", summary_.decoded},
                                                 {"keyframes_asked", summary_.keyframes_asked}});
  co_return SessionOutcome{.end = outcome, .summary = summary_};
}

namespace {

// The host had not finished its acceptance: there is no loop to wind down, and what the session ends with is said
// as at any other end. The caller lets the connection go as it always does.
SessionOutcome closed_before_acceptance(const SessionInputs& in) {
  kLog.info("session: the window closed before the host's acceptance had come; not waiting for the rest of it");
  paths::log_session_totals("client", in.connection);
  SessionOutcome outcome{.end = {SessionEnd::Kind::WindowClosed}};
  kLog.info("session: the media session ended", {{"end", kind_name(outcome.end.kind)},
                                                 {"packets", outcome.summary.video_packets},
                                                 {"decoded", outcome.summary.decoded},
                                                 {"keyframes_asked", outcome.summary.keyframes_asked}});
  return outcome;
}

}  // namespace

std::string_view kind_name(SessionEnd::Kind kind) {
  constexpr EnumTable<SessionEnd::Kind> names({"WindowClosed", "HostEnded", "HostError", "StreamEnded"});
  return names[kind];
}

Task<Result<SessionOutcome>> run_session(SessionInputs inputs) {
  const wire::Hello hello = make_hello(hello_inputs(inputs));
  const WindowClose window(inputs.window.input);
  CO_TRY_ASSIGN(std::optional<AcceptedFacts> facts,
                co_await greet(inputs.control_send, inputs.control_recv, hello, inputs.connection.has_value(),
                               inputs.window.clipboard_limits, inputs.window.host_layout.get(), window));
  if (!facts) co_return closed_before_acceptance(inputs);
  MediaLoop loop(std::move(inputs), std::move(*facts), co_await asio::this_coro::executor);
  co_await loop.set_up();
  co_await loop.run();
  SessionOutcome outcome = co_await loop.wind_down();
  if (loop.decoding_ran_out_of_memory()) co_return fail("decoding the host's video ran out of memory");
  co_return outcome;
}

}  // namespace tavrel::media
