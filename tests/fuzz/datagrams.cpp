// A run of media datagrams, each behind a two-byte big-endian length: video shards, which the assembler rebuilds
// into frames, and audio. The receiver must hand over frames in order, and the assembler hold no more than its caps.
#include "fuzz/fuzz_target.hpp"
#include "stream/datagrams/datagram_receiver.hpp"
#include "stream/datagrams/frame_assembler.hpp"
#include "stream/datagrams/shard.hpp"

namespace tavrel::datagrams {
namespace {

void assemble(const std::vector<ByteView>& datagrams) {
  FrameAssembler assembler(2);
  for (ByteView datagram : datagrams) {
    if (datagram.empty() || datagram[0] != 1) continue;
    auto shard = parse_shard(datagram.subspan(1));
    if (!shard) continue;
    (void)assembler.push(*std::move(shard));
    FUZZ_CHECK(assembler.held_bytes() <= kMaxHeldShardBytes);
  }
}

void receive(const std::vector<ByteView>& datagrams) {
  auto shared = std::make_shared<DatagramShared>();
  DatagramReceiver receiver(shared, std::make_shared<link::LinkShared>(), std::make_shared<ReaderShared>());
  std::vector<wire::MediaHostToClient> out;
  for (ByteView datagram : datagrams) receiver.on_datagram(datagram, out);
  for (const auto& message : out) {
    FUZZ_CHECK(std::holds_alternative<wire::EncodedPacket>(message) ||
               std::holds_alternative<wire::AudioPacket>(message));
  }
}

}  // namespace
}  // namespace tavrel::datagrams

TAVREL_FUZZ_TARGET(datagrams) {
  const auto datagrams = tavrel::fuzz::split_pieces(input);
  tavrel::datagrams::assemble(datagrams);
  tavrel::datagrams::receive(datagrams);
}
