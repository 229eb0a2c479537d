#include "viewer/window/host_pointer_win.hpp"

#include <cmath>
#include <format>

#include "common/base/log.hpp"

namespace tavrel::window {
namespace {

constexpr log::Target kLog{"vesk_client"};

std::string point_text(const std::optional<input::WindowPoint>& point) {
  if (!point) return "unknown";
  return std::format("{:.0f},{:.0f}", point->x, point->y);
}

void log_presentation(CursorPresentation now, std::optional<CursorPresentation> before, uint64_t transitions) {
  switch (now) {
    case CursorPresentation::Drawing:
      kLog.info("cursor: drawing the HOST's pointer at this machine's own position",
                {{"from", before ? std::optional(std::string(presentation_name(*before))) : std::nullopt},
                 {"transitions", transitions}});
      break;
    case CursorPresentation::NothingFromHost:
      kLog.info("cursor: the host has not sent one, so this window keeps its own OS pointer");
      break;
    case CursorPresentation::ShapeMissing:
      kLog.warn("cursor: the host named a shape whose bitmap never arrived; drawing nothing");
      break;
    case CursorPresentation::HostHidingIt:
      kLog.debug("cursor: the host is hiding its pointer");
      break;
    case CursorPresentation::MenuHasIt:
      kLog.debug("cursor: the menu has the pointer");
      break;
  }
}

}  // namespace

void HostPointer::apply(const PointerView& view, Instant now) {
  present::HostCursor::Taken taken = cursor_->take_shapes();
  state_ = cursor_->state();
  if (follow_painting(cursor_->embedded(), view.session)) return;
  if (generation_ != taken.generation) {
    generation_ = taken.generation;
    presentation_.reset();
    reset_at_ = now;
    show_arrow(view, std::nullopt);
    cache_.clear();
  }
  const uint32_t size = win::system_cursor_size();
  for (const auto& shape : taken.shapes) {
    show_arrow(view, shape.serial);  // its cursor is about to be replaced
    upload(shape, view.session.scale(), size);
  }
  while (cache_.size() > kCached) {
    show_arrow(view, cache_.begin()->first);
    cache_.erase(cache_.begin());
  }
  if (state_) follow_position(view, *state_, now);
  present(view, now);
}

// While the host paints its pointer into the picture, only that one is seen: nothing else happens then.
bool HostPointer::follow_painting(bool host_paints, win::Window& session) {
  if (host_paints) {
    if (!std::exchange(host_paints_, true)) {
      kLog.info("cursor: the host paints its pointer into the frame; hiding this window's own so there is only one");
    }
    if (!std::exchange(own_hidden_, true)) session.show_pointer(false);
    return true;
  }
  if (std::exchange(host_paints_, false)) {
    if (std::exchange(own_hidden_, false)) session.show_pointer(true);
    kLog.info("cursor: the host stopped painting its pointer; this window draws again");
  }
  return false;
}

void HostPointer::upload(const present::HostCursor::Shape& shape, float scale_factor, uint32_t size) {
  const present::CursorBitmap& bitmap = shape.bitmap;
  if (size_t{bitmap.width} * bitmap.height == 0 || bitmap.rgba.size() != size_t{bitmap.width} * bitmap.height * 4) {
    return;
  }
  const present::CursorBitmap scaled = present::scale_shape(bitmap, size);
  auto cursor = win::CustomCursor::create(scaled.rgba, scaled.width, scaled.height, scaled.hotspot_x, scaled.hotspot_y);
  if (!cursor) {
    kLog.warn("cursor: the OS refused this shape; keeping the previous one", {{"serial", shape.serial},
                                                                              {"width", scaled.width},
                                                                              {"height", scaled.height},
                                                                              {"error", cursor.error().chain()}});
    return;
  }
  if (cache_.empty()) {
    kLog.info(
        "cursor: rescaling the host's bitmap to this machine's cursor size",
        {{"from", std::format("{}x{}", bitmap.width, bitmap.height)}, {"to", size}, {"scale_factor", scale_factor}});
  }
  // The picture's serial counts uploads, so that one replaced under the same host serial is uploaded again.
  cache_.insert_or_assign(shape.serial, Cached{std::move(*cursor),
                                               {.serial = ++pictures_made_,
                                                .image = present::premultiplied(scaled),
                                                .hotspot_x = scaled.hotspot_x,
                                                .hotspot_y = scaled.hotspot_y}});
}

void HostPointer::follow_position(const PointerView& view, const present::CursorState& state, Instant now) {
  const input::HostPoint reported{state.x, state.y};
  const bool moved = host_position_ != reported;
  host_position_ = reported;
  // With several windows the host's position cannot say which window's picture it is on.
  if (!view.extras.empty() || !moved) return;
  const std::optional<input::WindowPoint>& last = view.pointer.last_pointer();
  const bool entitled = last.has_value() && view.session_focused;
  if (!view.pointer.sent_pointers().is_warp(now, reported)) return;
  if (!entitled) {
    ++warps_.declined;
    return;
  }
  if (!view.sizes) return;
  const input::WindowPoint target = host_to_window(*view.sizes, reported);
  const std::optional<input::WindowPoint> from = last;
  if (warps_.record_fired(from, target)) {
    const float jump = from ? std::hypot(target.x - from->x, target.y - from->y) : 0.0f;
    kLog.info(
        "cursor: the client MOVED this machine's real pointer, because the host reported                  one nothing "
        "we sent explains. The first is logged in full; the rest are counted                  on the per-second warp "
        "line",
        {{"from", point_text(from)},
         {"to", point_text(target)},
         {"host_normalized", std::format("{},{}", state.x, state.y)},
         {"jump_px", std::format("{:.1f}", jump)}});
  }
  view.session.move_pointer(static_cast<int>(std::lround(target.x)), static_cast<int>(std::lround(target.y)));
  view.pointer.expect_warp(target);
}

// No window may keep showing a cursor that is about to be released: those showing `serial` (any, without one) go
// back to the arrow until the next presentation sets them again.
void HostPointer::show_arrow(const PointerView& view, std::optional<uint64_t> serial) {
  if (applied_ && (!serial || applied_serial_ == *serial)) {
    view.session.set_cursor(nullptr);
    applied_ = false;
  }
  for (const auto& extra : view.extras) {
    if (extra->cursor_applied && (!serial || extra->cursor_applied_serial == *serial)) {
      extra->window->set_cursor(nullptr);
      extra->cursor_applied = false;
    }
  }
}

std::optional<present::PointerPicture> HostPointer::picture(bool own_pointer_over) const {
  if (own_pointer_over || host_paints_ || !state_ || !state_->visible) return std::nullopt;
  const auto cached = cache_.find(state_->serial);
  if (cached == cache_.end()) return std::nullopt;
  present::PointerPicture picture = cached->second.picture;
  picture.x = state_->x;
  picture.y = state_->y;
  return picture;
}

void HostPointer::present(const PointerView& view, Instant now) {
  const bool visible = state_ && state_->visible;
  const auto cached = state_ ? cache_.find(state_->serial) : cache_.end();
  const std::optional<CursorPresentation> next = choose_presentation({.has_state = state_.has_value(),
                                                                      .visible = visible,
                                                                      .shape_cached = cached != cache_.end(),
                                                                      .flyout_has_pointer = view.flyout_has_pointer,
                                                                      .since_reset = now - reset_at_});
  if (visible && !view.flyout_has_pointer) {
    if (cached != cache_.end()) {
      if (!applied_ || applied_serial_ != cached->first) view.session.set_cursor(cached->second.cursor.get());
      applied_ = true;
      applied_serial_ = cached->first;
      for (const auto& extra : view.extras) {
        if (extra->cursor_applied && extra->cursor_applied_serial == cached->first) continue;
        extra->window->set_cursor(cached->second.cursor.get());
        extra->cursor_applied = true;
        extra->cursor_applied_serial = cached->first;
      }
    }
  } else {
    show_arrow(view, std::nullopt);
  }
  if (std::exchange(own_hidden_, false)) view.session.show_pointer(true);
  if (!next || next == presentation_) return;
  ++transitions_;
  log_presentation(*next, std::exchange(presentation_, next), transitions_);
}

}  // namespace tavrel::window
