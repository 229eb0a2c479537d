#include "transport/relay/nat_check.hpp"

#include "common/base/log.hpp"
#include "transport/async/select.hpp"

namespace tavrel::relay {

namespace {
constexpr log::Target kLog{"vesk_relay"};
constexpr int kSends = static_cast<int>(std::size(NatCheck::kSendOffsets));
}  // namespace

NatCheck::NatCheck(quic::SocketAddress destination, nat::TransactionId transaction, Bytes key, Instant start)
    : destination_(destination), transaction_(transaction), key_(std::move(key)), start_(start) {}

int NatCheck::take_due_sends(Instant now) {
  int due = 0;
  while (sent_ < kSends && now >= start_ + kSendOffsets[sent_]) {
    ++sent_;
    ++due;
  }
  return due;
}

Instant NatCheck::next_wake() const {
  const Instant end = start_ + kWindow;
  if (sent_ >= kSends) return end;
  return std::min(end, start_ + kSendOffsets[sent_]);
}

NatCheck::Verdict NatCheck::judge(const quic::ProbeDatagram& datagram) {
  if (datagram.source.unmapped() != destination_.unmapped()) return Verdict::Unrelated;
  const auto message = nat::decode(datagram.payload, key_);
  if (!message) return Verdict::Dropped;
  const auto* success = std::get_if<nat::BindingSuccess>(&*message);
  if (success == nullptr || success->transaction != transaction_) return Verdict::Dropped;
  mapped_ = success->mapped;
  return Verdict::Answered;
}

Result<Bytes> nat_check_request(const nat::TransactionId& transaction, std::string_view session,
                                std::string_view token) {
  const nat::StunExtras extras{.username = "s1:" + std::string(session), .marker = false};
  return nat::encode(nat::BindingRequest{.transaction = transaction}, extras, bytes_of(token));
}

Task<nat::NatMapping> run_nat_check(quic::ProbeSocket& socket, quic::ProbeReceiver& probes,
                                    const quic::SocketAddress& destination, const quic::SocketAddress& via_main,
                                    std::string_view session, std::string_view token) {
  const auto transaction = nat::random_transaction_id();
  const auto request = nat_check_request(transaction, session, token);
  NatCheck check(destination, transaction, to_bytes(bytes_of(token)), Clock::now());
  for (;;) {
    const Instant now = Clock::now();
    for (int due = check.take_due_sends(now); due > 0; --due) {
      const Result<> sent =
          request ? quic::send_raw_datagram(socket, destination, *request) : Result<>(fail(request.error()));
      if (!sent) kLog.debug("relay: could not send a NAT-check request", {{"error", sent.error()}});
    }
    if (check.expired(now)) break;
    if (!co_await first_ready(check.next_wake(), probes)) continue;
    auto datagram = probes.try_receive();
    if (!datagram) break;  // ready with nothing queued: the channel has closed
    const auto verdict = check.judge(*datagram);
    if (verdict == NatCheck::Verdict::Unrelated) {
      kLog.debug("relay: ignored an unrelated STUN datagram during the NAT check", {{"from", datagram->source}});
    }
    if (verdict == NatCheck::Verdict::Answered) break;
  }
  const auto mapping = nat::classify_nat(via_main, check.mapped());
  kLog.info(
      "p2p: this socket's NAT, seen from two relay ports. A new port per destination (port_dependent) is the hard "
      "case for a punch; unknown means the second port never answered",
      {{"mapping", nat::name_of(mapping.mapping)}, {"via_main", mapping.via_main}, {"via_alt", mapping.via_alt}});
  co_return mapping;
}

}  // namespace tavrel::relay
