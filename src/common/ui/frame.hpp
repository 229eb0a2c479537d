#pragma once

#include <string_view>

#include "common/base/time.hpp"
#include "common/ui/accessible_list.hpp"
#include "common/ui/fonts.hpp"

struct ImFont;

namespace tavrel::win {
class Window;
}

namespace tavrel::ui {

class Gpu;
class Surface;

// What a view draws with during one frame: measures in points, fonts, the accessible list and the schedule of the
// next frame. Made by the Surface for each frame; a view must not keep it.
class Frame {
 public:
  Instant now() const { return now_; }
  float scale() const { return scale_; }
  float pt(float points) const { return points * scale_; }
  // The room left in the current region, in points: the views switch layouts on it.
  float available_width_points() const;

  // The font of a style, for a text about to be drawn with it: a character the atlas lacks is added next frame.
  ImFont* font(TextStyle style, std::string_view text = {});
  void add_accessible(Accessible entry) { accessible_.add(std::move(entry)); }

  void redraw_soon();
  void redraw_at(Instant when);

  Gpu& gpu() const;
  win::Window& window() const;

 private:
  friend class Surface;
  Frame(Surface& surface, Instant now, float scale, Fonts& fonts, AccessibleList& accessible)
      : surface_(surface), now_(now), scale_(scale), fonts_(fonts), accessible_(accessible) {}

  Surface& surface_;
  Instant now_;
  float scale_;
  Fonts& fonts_;
  AccessibleList& accessible_;
};

}  // namespace tavrel::ui
