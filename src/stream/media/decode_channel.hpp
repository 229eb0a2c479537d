#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

#include "stream/wire/encoded_packet.hpp"
#include "transport/async/wake_list.hpp"

// The packets on their way from the session loop to the decode thread. The loop offers without ever waiting; the
// thread blocks until a packet comes or the loop closes its end.
namespace tavrel::media {

inline constexpr size_t kDecodeChannelCapacity = 3;

enum class Offer { Sent, Full, Closed };

class DecodeChannel {
 public:
  explicit DecodeChannel(size_t capacity = kDecodeChannelCapacity) : capacity_(capacity) {}

  // The loop's side. On Full or Closed the packet stays with the caller.
  Offer offer(wire::EncodedPacket& packet);
  // No more packets: the thread takes what is queued and ends.
  void close();
  size_t queued() const;

  // For first_ready(): room for one more packet, or a thread that has gone.
  bool ready() const;
  WakeList& wakes() const { return room_; }

  // The thread's side: the next packet, or nothing once the loop has closed and the queue is empty.
  std::optional<wire::EncodedPacket> take();
  // The thread has ended: every later offer answers Closed.
  void leave();

 private:
  size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable packet_come_;
  std::deque<wire::EncodedPacket> queue_;
  bool closed_ = false;
  bool thread_gone_ = false;
  mutable WakeList room_;
};

}  // namespace tavrel::media
