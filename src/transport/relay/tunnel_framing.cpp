#include "transport/relay/tunnel_framing.hpp"

#include <algorithm>
#include <string_view>

namespace tavrel::relay {
namespace {

constexpr std::string_view kTunnelProtocol = "tavrel-relay-tunnel/1";

size_t ceil_div(size_t a, size_t b) { return (a + b - 1) / b; }

}  // namespace

Bytes relay_tunnel_request() {
  Bytes frame(4);
  store_be(frame.data(), static_cast<uint32_t>(kTunnelProtocol.size()));
  append(frame, bytes_of(kTunnelProtocol));
  return frame;
}

std::vector<Bytes> tunnel_chunks(ByteView packet, std::optional<uint8_t> count, uint16_t id) {
  std::vector<Bytes> datagrams;
  if (!count) {
    Bytes whole{static_cast<uint8_t>(TunnelKind::Whole)};
    append(whole, packet);
    datagrams.push_back(std::move(whole));
    return datagrams;
  }
  const size_t piece = ceil_div(packet.size(), *count);
  for (uint8_t index = 0; index < *count; ++index) {
    const size_t start = std::min(packet.size(), size_t{index} * piece);
    const size_t end = std::min(packet.size(), start + piece);
    Bytes chunk(kChunkHeader);
    chunk[0] = static_cast<uint8_t>(TunnelKind::Chunk);
    store_be(chunk.data() + 1, id);
    chunk[3] = index;
    chunk[4] = *count;
    append(chunk, packet.subspan(start, end - start));
    datagrams.push_back(std::move(chunk));
  }
  return datagrams;
}

TunnelSendPlan plan_tunnel_send(size_t length, std::optional<size_t> max_datagram, bool large_whole_ok, bool probe) {
  using Kind = TunnelSendPlan::Kind;
  if (!max_datagram) return {Kind::Drop};
  const size_t limit = *max_datagram;
  const size_t safe = std::min(limit, kSafeWholePacket);
  // The kind byte makes a whole datagram one longer than its packet, so a packet of `safe` bytes no longer fits.
  if (length < safe) return {Kind::Whole};
  const bool fits_whole = length < limit;
  if (fits_whole && large_whole_ok) return {Kind::Whole};
  if (limit <= kChunkHeader) return {Kind::Drop};
  const size_t chunks = ceil_div(length, safe - kChunkHeader);
  if (chunks > kMaxChunks) return {Kind::Drop};
  return {Kind::Chunks, static_cast<uint8_t>(std::max<size_t>(chunks, kMinChunks)), fits_whole && probe};
}

bool LargeWholeProbe::take(Instant now, size_t length, bool confirmed) {
  if (length < kTunnelMtu) return false;
  const bool granted = !last_ || now - *last_ >= kLargeWholeProbeInterval;
  if (granted && !confirmed) last_ = now;
  return granted;
}

ChunkReassembler::Result ChunkReassembler::take(ByteView datagram) {
  if (datagram.empty()) return {};
  switch (static_cast<TunnelKind>(datagram[0])) {
    case TunnelKind::Whole:
      return {
          .kind = Result::Kind::Packet, .packet = datagram.subspan(1), .large = datagram.size() >= kLargeWholeDatagram};
    case TunnelKind::Confirmation:
      return {.kind = Result::Kind::Confirmation};
    case TunnelKind::Chunk:
      break;
    default:
      return {};
  }
  if (datagram.size() <= kChunkHeader) return {};
  const uint16_t id = load_be<uint16_t>(datagram.data() + 1);
  const uint8_t index = datagram[3];
  const uint8_t count = datagram[4];
  if (count < kMinChunks || count > kMaxChunks || index >= count) return {};

  Entry& entry = entry_for(id, count);
  entry.slots[index].assign(datagram.begin() + kChunkHeader, datagram.end());  // a repeat overwrites the first copy
  entry.filled[index] = true;
  if (!std::all_of(entry.filled.begin(), entry.filled.begin() + count, [](bool filled) { return filled; })) return {};

  assembled_.clear();
  for (uint8_t slot = 0; slot < count; ++slot) append(assembled_, entry.slots[slot]);
  entry.used = false;
  return {.kind = Result::Kind::Packet, .packet = assembled_};
}

// The entry of `id`, made afresh when there is none, giving up the oldest unfinished packet when all are taken. A
// chunk whose count differs from the entry's starts the packet over.
ChunkReassembler::Entry& ChunkReassembler::entry_for(uint16_t id, uint8_t count) {
  auto found = std::ranges::find_if(entries_, [id](const Entry& entry) { return entry.used && entry.id == id; });
  if (found == entries_.end()) {
    found = std::ranges::find_if(entries_, [](const Entry& entry) { return !entry.used; });
    if (found == entries_.end()) found = std::ranges::min_element(entries_, {}, &Entry::arrival);
    found->used = true;
    found->id = id;
    found->arrival = arrivals_++;
    found->count = 0;
  }
  if (found->count != count) {
    found->count = count;
    found->filled.fill(false);
  }
  return *found;
}

size_t ChunkReassembler::unfinished() const {
  return static_cast<size_t>(std::ranges::count_if(entries_, &Entry::used));
}

}  // namespace tavrel::relay
