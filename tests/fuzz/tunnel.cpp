// The relay tunnel's datagrams, each behind a two-byte length; and any packet, sent as the sender sends it and put
// back together.
#include "fuzz/fuzz_target.hpp"
#include "transport/relay/tunnel_framing.hpp"

namespace tavrel::relay {
namespace {

void reassemble(const std::vector<ByteView>& datagrams) {
  ChunkReassembler reassembler;
  size_t longest = 0;
  for (ByteView datagram : datagrams) {
    longest = std::max(longest, datagram.size());
    const auto result = reassembler.take(datagram);
    FUZZ_CHECK(reassembler.unfinished() <= ChunkReassembler::kMaxUnfinished);
    if (result.kind == ChunkReassembler::Result::Kind::Packet) FUZZ_CHECK(result.packet.size() <= kMaxChunks * longest);
  }
}

// The sender's own road: the plan for a packet of this size on a relay connection whose datagrams hold between
// 1200 and 5295 bytes, its chunks, and the reassembler, which gets them last first.
void send_and_rebuild(ByteView input) {
  if (input.size() < 4) return;
  const size_t max_datagram = 1200 + load_be<uint16_t>(input.data()) % 4096;
  const uint16_t id = load_be<uint16_t>(input.data() + 2);
  const ByteView packet = input.subspan(4);
  const TunnelSendPlan plan = plan_tunnel_send(packet.size(), max_datagram, false, false);
  if (plan.kind == TunnelSendPlan::Kind::Drop) return;
  const auto count = plan.kind == TunnelSendPlan::Kind::Chunks ? std::optional(plan.chunks) : std::nullopt;
  std::vector<Bytes> datagrams = tunnel_chunks(packet, count, id);
  ChunkReassembler reassembler;
  for (size_t i = datagrams.size(); i-- > 0;) {
    FUZZ_CHECK(datagrams[i].size() <= max_datagram);
    const auto result = reassembler.take(datagrams[i]);
    FUZZ_CHECK(result.kind ==
               (i == 0 ? ChunkReassembler::Result::Kind::Packet : ChunkReassembler::Result::Kind::Nothing));
    if (i == 0) FUZZ_CHECK(std::ranges::equal(result.packet, packet));
  }
}

}  // namespace
}  // namespace tavrel::relay

TAVREL_FUZZ_TARGET(tunnel) {
  tavrel::relay::reassemble(tavrel::fuzz::split_pieces(input));
  tavrel::relay::send_and_rebuild(input);
}
