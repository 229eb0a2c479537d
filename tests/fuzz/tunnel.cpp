// The relay tunnel's datagrams, each behind a two-byte length; and any packet, cut into chunks and put back together
// from them in the reverse order.
#include "fuzz/fuzz_target.hpp"
#include "transport/relay/tunnel_framing.hpp"

namespace tavrel::relay {
namespace {

void reassemble(const std::vector<ByteView>& datagrams) {
  ChunkReassembler reassembler;
  for (ByteView datagram : datagrams) {
    const auto result = reassembler.take(datagram);
    FUZZ_CHECK(reassembler.unfinished() <= ChunkReassembler::kMaxUnfinished);
    if (result.kind == ChunkReassembler::Result::Kind::Packet) {
      FUZZ_CHECK(result.packet.size() <= kMaxChunks * datagram.size());
    }
  }
}

void chunk_and_rebuild(ByteView input) {
  if (input.size() < 3) return;
  const uint8_t count = kMinChunks + input[0] % (kMaxChunks - kMinChunks + 1);
  const uint16_t id = load_be<uint16_t>(input.data() + 1);
  const ByteView packet = input.subspan(3);
  if (packet.size() < count) return;
  std::vector<Bytes> chunks = tunnel_chunks(packet, count, id);
  FUZZ_CHECK(chunks.size() == count);
  ChunkReassembler reassembler;
  for (size_t i = chunks.size(); i-- > 0;) {
    const auto result = reassembler.take(chunks[i]);
    if (i > 0) {
      FUZZ_CHECK(result.kind == ChunkReassembler::Result::Kind::Nothing);
    } else {
      FUZZ_CHECK(result.kind == ChunkReassembler::Result::Kind::Packet);
      FUZZ_CHECK(std::ranges::equal(result.packet, packet));
    }
  }
}

}  // namespace
}  // namespace tavrel::relay

TAVREL_FUZZ_TARGET(tunnel) {
  tavrel::relay::reassemble(tavrel::fuzz::split_pieces(input));
  tavrel::relay::chunk_and_rebuild(input);
}
