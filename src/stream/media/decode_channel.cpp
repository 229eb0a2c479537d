#include "stream/media/decode_channel.hpp"

namespace tavrel::media {

Offer DecodeChannel::offer(wire::EncodedPacket& packet) {
  {
    const std::scoped_lock lock(mutex_);
    if (thread_gone_ || closed_) return Offer::Closed;
    if (queue_.size() >= capacity_) return Offer::Full;
    queue_.push_back(std::move(packet));
  }
  packet_come_.notify_one();
  return Offer::Sent;
}

void DecodeChannel::close() {
  {
    const std::scoped_lock lock(mutex_);
    closed_ = true;
  }
  packet_come_.notify_all();
}

size_t DecodeChannel::queued() const {
  const std::scoped_lock lock(mutex_);
  return queue_.size();
}

bool DecodeChannel::ready() const {
  const std::scoped_lock lock(mutex_);
  return thread_gone_ || queue_.size() < capacity_;
}

std::optional<wire::EncodedPacket> DecodeChannel::take() {
  std::optional<wire::EncodedPacket> packet;
  {
    std::unique_lock lock(mutex_);
    packet_come_.wait(lock, [&] { return closed_ || !queue_.empty(); });
    if (queue_.empty()) return std::nullopt;
    packet.emplace(std::move(queue_.front()));
    queue_.pop_front();
  }
  room_.wake_all();
  return packet;
}

void DecodeChannel::leave() {
  std::deque<wire::EncodedPacket> dropped;  // released outside the lock
  {
    const std::scoped_lock lock(mutex_);
    thread_gone_ = true;
    dropped.swap(queue_);
  }
  room_.wake_all();
}

}  // namespace tavrel::media
