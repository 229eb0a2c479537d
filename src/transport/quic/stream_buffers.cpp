#include "transport/quic/stream_buffers.hpp"

#include <algorithm>
#include <cstring>

#include "common/base/panic.hpp"

namespace tavrel::quic {

void SendBuffer::push(ByteView bytes) {
  // In pieces, so that acknowledged bytes are given back soon after they are acknowledged.
  constexpr size_t kChunk = 65'536;
  while (!bytes.empty()) {
    const auto piece = bytes.first(std::min(bytes.size(), kChunk));
    chunks_.emplace_back(piece.begin(), piece.end());
    end_ += piece.size();
    bytes = bytes.subspan(piece.size());
  }
}

size_t SendBuffer::unsent(std::span<ByteView> out) const {
  size_t filled = 0;
  uint64_t offset = base_;
  for (const auto& chunk : chunks_) {
    if (filled == out.size()) break;
    const uint64_t chunk_end = offset + chunk.size();
    if (chunk_end > sent_to_) {
      const size_t skip = sent_to_ > offset ? static_cast<size_t>(sent_to_ - offset) : 0;
      out[filled++] = ByteView(chunk).subspan(skip);
    }
    offset = chunk_end;
  }
  return filled;
}

void SendBuffer::mark_sent(uint64_t bytes) {
  ensure(sent_to_ + bytes <= end_, "the library sent more of a stream than it was given");
  sent_to_ += bytes;
}

void SendBuffer::acknowledge(uint64_t offset, uint64_t length) {
  acked_to_ = std::max(acked_to_, offset + length);
  while (!chunks_.empty() && base_ + chunks_.front().size() <= acked_to_) {
    base_ += chunks_.front().size();
    chunks_.pop_front();
  }
}

void ReceiveBuffer::push(ByteView bytes) {
  if (read_ > 0 && read_ == bytes_.size()) {
    bytes_.clear();
    read_ = 0;
  }
  append(bytes_, bytes);
}

size_t ReceiveBuffer::take(std::span<uint8_t> into) {
  const size_t count = std::min(into.size(), size());
  if (count > 0) std::memcpy(into.data(), bytes_.data() + read_, count);
  read_ += count;
  // Compact once the read part outweighs the rest, so that a long stream does not grow the buffer.
  if (read_ >= 65'536 && read_ * 2 >= bytes_.size()) {
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<ptrdiff_t>(read_));
    read_ = 0;
  }
  return count;
}

}  // namespace tavrel::quic
