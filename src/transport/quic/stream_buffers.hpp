#pragma once

#include <cstdint>
#include <deque>
#include <span>

#include "common/base/bytes.hpp"

namespace tavrel::quic {

// What a stream has been given to send, kept until the peer acknowledges it: the library only points into it, and
// sends it again from here when a packet is lost.
class SendBuffer {
 public:
  void push(ByteView bytes);

  // The bytes not yet handed to the library, as up to out.size() pieces. Returns how many pieces it filled.
  size_t unsent(std::span<ByteView> out) const;
  void mark_sent(uint64_t bytes);
  // The library acknowledges in order: everything below offset + length is done with.
  void acknowledge(uint64_t offset, uint64_t length);

  uint64_t unsent_bytes() const { return end_ - sent_to_; }
  uint64_t held_bytes() const { return end_ - base_; }
  uint64_t written() const { return end_; }
  uint64_t sent() const { return sent_to_; }  // handed to the library at least once
  uint64_t acknowledged() const { return acked_to_; }

 private:
  std::deque<Bytes> chunks_;
  uint64_t base_ = 0;  // the stream offset of chunks_.front()[0]
  uint64_t sent_to_ = 0;
  uint64_t acked_to_ = 0;
  uint64_t end_ = 0;
};

// What has arrived on a stream, in order, and not yet been read.
class ReceiveBuffer {
 public:
  void push(ByteView bytes);
  // Copies out up to into.size() bytes and returns how many.
  size_t take(std::span<uint8_t> into);
  size_t size() const { return bytes_.size() - read_; }

 private:
  Bytes bytes_;
  size_t read_ = 0;
};

}  // namespace tavrel::quic
