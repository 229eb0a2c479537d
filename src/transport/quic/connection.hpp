#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"
#include "common/base/time.hpp"
#include "transport/async/task.hpp"
#include "transport/async/wake_list.hpp"
#include "transport/quic/socket_address.hpp"

namespace tavrel::quic {

// Why a connection ended: the kind of the error that every operation on it returns from then on.
struct ConnectionLost {
  enum class Reason {
    ClosedByPeer,    // the peer's application closed with `code`
    ClosedLocally,   // we closed with `code`
    TlsAlert,        // the handshake failed with TLS alert `code`, sent or received
    TransportError,  // a QUIC transport error `code`, sent or received
    TimedOut,        // no packet within the idle time-out; this also bounds the handshake
    StatelessReset,  // the peer forgot the connection
    Internal,        // the library or the socket failed
  };
  Reason reason;
  uint64_t code = 0;
  std::string detail;
};

// The handshake failed because the server's certificate chains to an authority that this computer does not trust.
// It is the kind of the error in place of ConnectionLost: nothing on this side can change that by trying again, and
// `text` tells the person how to trust the deployment.
struct UntrustedAuthority {
  std::string text;
};

inline constexpr std::string_view kTrustAdvice =
    ". This computer does not trust the authority that signed that certificate. Add the deployment in Tavrel "
    "(Settings, Deployments) or run `tavrel --trust https://<portal>`, or `tavrel --trust-file <ca.pem>` for a root "
    "you have as a file, then connect again.";

// The peer reset the stream that we read, or asked us to stop the one that we write.
struct StreamReset {
  uint64_t code;
};
struct StreamStopped {
  uint64_t code;
};

// What the link report and the media loop read of a connection.
struct LinkStats {
  Duration smoothed_rtt{};
  Duration min_rtt{};
  Duration latest_rtt{};
  Duration rtt_variance{};
  uint64_t congestion_window = 0;
  uint64_t bytes_in_flight = 0;
  uint64_t packets_sent = 0;
  uint64_t packets_lost = 0;
  uint64_t bytes_lost = 0;
  uint64_t bytes_sent = 0;
  uint64_t bytes_received = 0;
  uint64_t datagrams_sent = 0;
  uint64_t datagrams_received = 0;
  uint64_t datagrams_dropped = 0;  // ours that the send queue pushed out, and theirs that ours did
  // UDP as the socket saw it: the socket hands over one datagram per receive call, so the two receive figures
  // agree; set beside a peer's packets sent, they show what the path lost.
  uint64_t udp_datagrams_received = 0;
  uint64_t udp_receive_calls = 0;
  uint64_t udp_datagrams_sent = 0;
  uint64_t ack_frames_received = 0;  // ACK frames that acknowledged something new
  size_t max_udp_payload = 0;        // the path MTU as discovery found it
};

class ConnectionCore;
struct Liveness;

// The latest packet that carried a stream's bytes for the first time: every byte below `offset` had left once by
// `at`, just after the socket took the packet. A lost packet sent again moves neither.
struct Departure {
  uint64_t offset = 0;
  Instant at{};
};

// How far a stream's sending has come, in bytes from its start.
struct SendProgress {
  uint64_t written = 0;
  uint64_t acknowledged = 0;  // the leading bytes that the peer has acknowledged
  Departure departed;         // offset 0 until the first packet leaves
};

// The sending half of a stream. Dropping it finishes the stream; reset() abandons it instead.

class SendStream {
 public:
  SendStream(std::shared_ptr<ConnectionCore> core, std::shared_ptr<Liveness> alive, int64_t id);
  SendStream(SendStream&&) noexcept;
  SendStream& operator=(SendStream&&) noexcept;
  ~SendStream();

  int64_t id() const { return id_; }

  // Returns once the bytes are in the stream's buffer; waits while the connection's send window is full.
  Task<Result<>> write_all(ByteView bytes);
  // No more bytes after what was written. Idempotent.
  Result<> finish();
  void reset(uint64_t code);
  // Higher goes first; streams of equal priority take turns.
  void set_priority(int priority);
  // Whether the stream's writer has more waiting for it upstream, asked on the connection's thread: while it says so,
  // a burst of packets for a less urgent stream gives the thread up after a quarter of a millisecond, so that the
  // writer can run. A stream without it never cuts another's burst short.
  void set_waiting_upstream(std::function<bool()> waiting);
  // Waits until everything written has been acknowledged, or fails when the stream was reset or stopped.
  Task<Result<>> flushed();
  SendProgress progress() const;
  // False once the connection has ended: what the peer had not acknowledged by then never arrives.
  bool can_deliver() const;

 private:
  std::shared_ptr<ConnectionCore> core_;
  std::shared_ptr<Liveness> alive_;
  int64_t id_;
};

// The receiving half of a stream. Dropping it before the end asks the peer to stop sending.
class RecvStream {
 public:
  RecvStream(std::shared_ptr<ConnectionCore> core, std::shared_ptr<Liveness> alive, int64_t id);
  RecvStream(RecvStream&&) noexcept;
  RecvStream& operator=(RecvStream&&) noexcept;
  ~RecvStream();

  int64_t id() const { return id_; }

  // Some bytes, at most into.size(); 0 at the end of the stream.
  Task<Result<size_t>> read_some(std::span<uint8_t> into);
  // Exactly into.size() bytes, or an error; the end of the stream before then is an error too.
  Task<Result<>> read_exact(std::span<uint8_t> into);
  // Everything up to the end, refusing more than `limit` bytes.
  Task<Result<Bytes>> read_to_end(size_t limit);
  void stop(uint64_t code);

 private:
  std::shared_ptr<ConnectionCore> core_;
  std::shared_ptr<Liveness> alive_;
  int64_t id_;
  bool ended_ = false;
};

struct BiStream {
  SendStream send;
  RecvStream recv;
};

// One QUIC connection. Copies share it; it closes (application code 0) when the last copy and the last of its
// streams are gone. Everything runs on its endpoint's executor: call it from tasks there.
class Connection {
 public:
  Connection(std::shared_ptr<ConnectionCore> core, std::shared_ptr<Liveness> alive);

  // Waits until the handshake is done, or the connection has ended with the reason.
  Task<Result<>> handshake();

  Task<Result<BiStream>> open_bi();
  Task<Result<SendStream>> open_uni();
  Task<Result<BiStream>> accept_bi();
  Task<Result<RecvStream>> accept_uni();

  // Queues an unreliable datagram. When the bounded queue is full the oldest waiting one is dropped.
  Result<> send_datagram(ByteView datagram);
  std::optional<Bytes> try_receive_datagram();
  // Swaps the next datagram into `into`, and keeps the storage that `into` had for a later one: a loop that reuses
  // one buffer costs no allocation per datagram.
  bool try_receive_datagram(Bytes& into);
  Task<Result<Bytes>> receive_datagram();
  // The largest datagram that fits a packet now; 0 when the peer takes none.
  size_t max_datagram_size() const;

  // For first_ready(): a datagram is waiting, or the connection has ended.
  bool ready() const;
  WakeList& wakes() const;

  void close(uint64_t code, std::string_view reason);
  // Waits for the end and says why.
  Task<Error> closed();
  std::optional<Error> close_reason() const;

  LinkStats stats() const;
  SocketAddress remote_address() const;
  std::string alpn() const;

 private:
  std::shared_ptr<ConnectionCore> core_;
  std::shared_ptr<Liveness> alive_;
};

}  // namespace tavrel::quic
