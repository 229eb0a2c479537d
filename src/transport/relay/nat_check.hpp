#pragma once

#include <optional>
#include <string_view>

#include "common/base/bytes.hpp"
#include "common/base/time.hpp"
#include "transport/async/task.hpp"
#include "transport/nat/nat_mapping.hpp"
#include "transport/nat/stun.hpp"
#include "transport/quic/probe_socket.hpp"

// Where the relay's STUN port sees the relay connection's own UDP socket, asked from that very socket, so that the
// two answers together tell how the NAT in front of it maps it.
namespace tavrel::relay {

// The check's schedule and its judgement of what comes in: at most three requests, at 0, 120 and 260 ms, and an
// answer taken until 400 ms. Time goes in as an argument; the loop that drives it reads the clock.
class NatCheck {
 public:
  static constexpr Duration kSendOffsets[] = {std::chrono::milliseconds(0), std::chrono::milliseconds(120),
                                              std::chrono::milliseconds(260)};
  static constexpr Duration kWindow = std::chrono::milliseconds(400);

  NatCheck(quic::SocketAddress destination, nat::TransactionId transaction, Bytes key, Instant start);

  // How many requests are due by `now`; they count as sent once asked for.
  int take_due_sends(Instant now);
  bool expired(Instant now) const { return now >= start_ + kWindow; }
  // The earlier of the next send and the end of the window.
  Instant next_wake() const;

  enum class Verdict { Unrelated, Dropped, Answered };
  // An Unrelated datagram came from elsewhere than the STUN port; a Dropped one does not read under the key, is a
  // request, or answers another transaction. An Answered one gives `mapped`.
  Verdict judge(const quic::ProbeDatagram& datagram);
  const std::optional<quic::SocketAddress>& mapped() const { return mapped_; }

 private:
  quic::SocketAddress destination_;
  nat::TransactionId transaction_;
  Bytes key_;
  Instant start_;
  int sent_ = 0;
  std::optional<quic::SocketAddress> mapped_;
};

// The binding request of a check: USERNAME "s1:" and the session id, keyed with the media token's bytes.
Result<Bytes> nat_check_request(const nat::TransactionId& transaction, std::string_view session,
                                std::string_view token);

// Runs the check from the probe socket to the STUN port at `destination` and classifies the answer against
// `via_main`. The caller must be the probe channel's only reader while it runs. Never fails: no answer is
// `Unknown`.
Task<nat::NatMapping> run_nat_check(quic::ProbeSocket& socket, quic::ProbeReceiver& probes,
                                    const quic::SocketAddress& destination, const quic::SocketAddress& via_main,
                                    std::string_view session, std::string_view token);

}  // namespace tavrel::relay
