#include "playback/present/host_cursor.hpp"

#include "common/base/log.hpp"

namespace tavrel::present {
namespace {

constexpr log::Target kLog{"vesk_client::host_cursor"};

}  // namespace

class HostCursor::Sink final : public sinks::CursorSink {
 public:
  explicit Sink(std::shared_ptr<HostCursor> cursor) : cursor_(std::move(cursor)) {}

  void shape(uint64_t serial, uint16_t width, uint16_t height, uint16_t hotspot_x, uint16_t hotspot_y,
             Bytes rgba) override {
    cursor_->add_shape({serial, CursorBitmap{std::move(rgba), width, height, hotspot_x, hotspot_y}});
  }
  void state(uint64_t serial, uint16_t x, uint16_t y, bool visible) override {
    cursor_->set_state({serial, x, y, visible});
  }
  void embedded(bool embedded) override { cursor_->set_embedded(embedded); }

 private:
  std::shared_ptr<HostCursor> cursor_;
};

std::shared_ptr<sinks::CursorSink> HostCursor::new_sink() {
  std::vector<Shape> stale;
  {
    const std::scoped_lock lock(mutex_);
    ++generation_;
    stale = std::exchange(shapes_, {});
    queued_bytes_ = 0;
    state_.reset();
  }
  return std::make_shared<Sink>(shared_from_this());
}

HostCursor::Taken HostCursor::take_shapes() {
  Taken taken;
  uint64_t dropped = 0;
  {
    const std::scoped_lock lock(mutex_);
    dropped = std::exchange(dropped_, 0);
    taken = {generation_, std::exchange(shapes_, {})};
    queued_bytes_ = 0;
  }
  if (dropped != 0)
    kLog.warn("cursor: shapes arrived faster than the window could upload them", {{"dropped", dropped}});
  return taken;
}

std::optional<CursorState> HostCursor::state() const {
  const std::scoped_lock lock(mutex_);
  return state_;
}

bool HostCursor::embedded() const {
  const std::scoped_lock lock(mutex_);
  return embedded_;
}

void HostCursor::add_shape(Shape shape) {
  std::vector<Shape> oldest;  // freed outside the lock
  const std::scoped_lock lock(mutex_);
  const size_t bytes = shape.bitmap.rgba.size();
  size_t drop = 0;
  size_t after = queued_bytes_ + bytes;
  while (drop < shapes_.size() && (shapes_.size() - drop >= kQueued || after > kQueuedBytes)) {
    after -= shapes_[drop++].bitmap.rgba.size();
  }
  oldest.assign(std::make_move_iterator(shapes_.begin()), std::make_move_iterator(shapes_.begin() + drop));
  shapes_.erase(shapes_.begin(), shapes_.begin() + drop);
  dropped_ += drop;
  queued_bytes_ = after;
  shapes_.push_back(std::move(shape));
}

void HostCursor::set_state(CursorState state) {
  const std::scoped_lock lock(mutex_);
  state_ = state;
}

void HostCursor::set_embedded(bool embedded) {
  const std::scoped_lock lock(mutex_);
  embedded_ = embedded;
}

}  // namespace tavrel::present
