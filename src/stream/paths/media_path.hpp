#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "stream/datagrams/datagram_receiver.hpp"
#include "stream/datagrams/host_stream_reader.hpp"
#include "stream/link/media_handles.hpp"
#include "stream/paths/attach_lane.hpp"
#include "stream/paths/direct_arrivals.hpp"
#include "stream/paths/direct_path_attempt.hpp"
#include "stream/paths/direct_path_plan.hpp"
#include "stream/paths/path_choice.hpp"
#include "stream/paths/redial.hpp"
#include "stream/wire/host_message.hpp"
#include "transport/async/side_task.hpp"

// The media's path for one relayed session: the first direct attempt, the move onto a direct connection through the
// attach lane, the watch over it, the fall-back to the relay and the redials. The loop hands it the events of its
// three direct-path sources and its ticks, and asks it where media writes go. On the session's task.
namespace tavrel::paths {

// An unbounded channel whose both ends one owner keeps: the sender is lent to the tasks that report on it.
template <class T>
struct Pipe {
  Pipe() : Pipe(make_channel<T>(kUnbounded)) {}
  explicit Pipe(std::pair<Sender<T>, Receiver<T>> ends) : out(std::move(ends.first)), in(std::move(ends.second)) {}
  Sender<T> out;
  Receiver<T> in;
};

struct MediaPathLinks {
  Executor executor;
  std::string session_id;
  std::string media_token;
  std::optional<quic::Connection> media_connection;  // the relayed one, when the session has one
  std::shared_ptr<link::ConnectionSlot> connection_slot;
  std::shared_ptr<datagrams::ReaderShared> reader_shared;
  // A receiver for the datagrams of a new path, when the host sends media as datagrams.
  std::function<std::optional<datagrams::DatagramReceiver>()> datagram_receiver;
};

class MediaPath {
 public:
  MediaPath(MediaPathLinks links, DirectPathPlan& plan, const std::vector<netinfo::CandidatePair>& pairs,
            Instant session_start);

  // The session's pairs logged, and the first attempt started when there are pairs and a media socket.
  void start(const std::vector<netinfo::Candidate>& ours, const std::vector<netinfo::Candidate>& theirs);

  Receiver<DirectConnection>& connections() { return connections_.in; }
  Receiver<AttachOutcome>& attached() { return attached_.in; }
  Receiver<RedialReport>& redials() { return redials_.in; }
  // What the host sends on the direct path's stream and datagrams. It never finishes: the path may come back.
  Receiver<wire::MediaHostToClient>& direct_messages() { return direct_messages_.in; }

  bool on_direct_path() const { return choice_.on_direct_path() && direct_.has_value(); }
  // Where the media's messages go: the direct path's stream while the media is on it, else none (the relay's).
  quic::SendStream* direct_send() { return direct_ ? &direct_->lane.send : nullptr; }
  // The direct connection while the media is on it.
  const quic::Connection* direct_connection() const { return direct_ ? &direct_->connection : nullptr; }

  // What has arrived on the direct connection the media is on; nothing while it is on the relay.
  ArrivalCounts direct_arrivals() const;

  // Every echo's round trip; those taken on the relay make its typical one.
  void on_echo_rtt(uint32_t rtt_ms) { choice_.echo_rtt(rtt_ms); }

  void on_connection();
  // A move that completed gives the connection that the lanes are to follow.
  std::optional<quic::Connection> on_attached();
  void on_redial();
  // A fall-back, with the connection that the lanes are to follow back to when the session has one.
  struct FellBack {
    std::optional<quic::Connection> lanes_to;
  };
  std::optional<FellBack> on_tick();

  // Before the session says it is leaving: no further attempt, move or redial.
  void stop_attempts();
  // After it has: the direct path's stream finished, its totals logged, and the direct connection closed.
  void wind_down();

 private:
  struct Direct {
    quic::Connection connection;
    quic::BiStream lane;
    std::optional<SideTask> reader;
    std::optional<SideTask> datagrams;
  };

  SessionMs now() const;
  void fall_back(std::string reason);
  void first_attempt_ended();
  void maybe_redial();

  MediaPathLinks links_;
  // What the connection slot held before any move: the connection that carries the relayed media, which the link
  // report samples again after a fall-back, also on a relay route without a media connection.
  std::optional<quic::Connection> carrier_;
  Instant start_;
  PathChoice choice_;
  std::optional<DirectPathContext> context_;  // kept from the first attempt, for redials
  std::optional<quic::ProbeReceiver> first_probes_;
  std::shared_ptr<OutcomeList> outcomes_;
  std::shared_ptr<DirectPathSlot> direct_slot_;
  std::shared_ptr<HandshakeSlot> handshake_;
  std::vector<netinfo::CandidatePair> pairs_;
  bool moves_enabled_;

  bool awaiting_first_ = false;  // the first attempt runs and has offered no connection yet
  bool switching_ = false;
  bool redialling_ = false;
  std::optional<Direct> direct_;
  std::optional<SideTask> attempt_;
  std::optional<SideTask> attach_;
  std::optional<SideTask> redial_;

  Pipe<DirectConnection> connections_;
  Pipe<AttachOutcome> attached_;
  Pipe<RedialReport> redials_;
  Pipe<wire::MediaHostToClient> direct_messages_;
};

}  // namespace tavrel::paths
