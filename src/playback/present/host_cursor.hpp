#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "playback/present/cursor_shape.hpp"
#include "stream/sinks/window_links.hpp"

// The host's pointer between the session, which hears about it, and the windows, which show it. One per viewer;
// the session writes through a sink it takes at each connection, the main thread reads between redraws. Every call
// holds the one lock for a few fields.
namespace tavrel::present {

struct CursorState {
  uint64_t serial = 0;  // the shape to show
  uint16_t x = 0;       // across host monitor 0's picture, 0..65535
  uint16_t y = 0;
  bool visible = false;
  bool operator==(const CursorState&) const = default;
};

class HostCursor : public std::enable_shared_from_this<HostCursor> {
 public:
  static constexpr size_t kQueued = 64;
  // The bitmaps' bytes the queue holds at most. A shape's sides are the host's, up to 65535 each: 64 shapes as large
  // as a media frame allows would hold 4 GiB. Real pointers are a few hundred KiB at most and never meet it.
  static constexpr size_t kQueuedBytes = size_t{64} << 20;

  struct Shape {
    uint64_t serial = 0;
    CursorBitmap bitmap;
  };
  struct Taken {
    uint64_t generation = 0;  // advances with every connection: shapes of an earlier one are stale
    std::vector<Shape> shapes;
  };

  // For a new connection: a new generation with no shapes and no state.
  std::shared_ptr<sinks::CursorSink> new_sink();

  // The shapes that arrived since the last take, oldest first; a warning when some were pushed out unseen, by the
  // count or by the bytes.
  Taken take_shapes();
  std::optional<CursorState> state() const;
  bool embedded() const;  // the host paints its pointer into the picture

 private:
  class Sink;
  void add_shape(Shape shape);
  void set_state(CursorState state);
  void set_embedded(bool embedded);

  mutable std::mutex mutex_;
  std::vector<Shape> shapes_;
  size_t queued_bytes_ = 0;
  uint64_t generation_ = 0;
  std::optional<CursorState> state_;
  uint64_t dropped_ = 0;
  bool embedded_ = false;
};

}  // namespace tavrel::present
