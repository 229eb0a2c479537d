#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/ui/fonts.hpp"
#include "playback/present/overlay_text.hpp"

struct ImFontAtlas;

namespace tavrel::present {

// The status and statistics lines in the windows' own type, Inter at the window's scale, as the desktop program
// draws it. Only the toolkit's font atlas is used: the panel is composed here and drawn with the presenter's own
// pass. Owned by the presenter's thread.
class StatusPanel {
 public:
  StatusPanel();
  StatusPanel(const StatusPanel&) = delete;
  StatusPanel& operator=(const StatusPanel&) = delete;
  ~StatusPanel();

  std::optional<OverlayImage> render(const std::vector<std::string>& lines, float scale);

 private:
  void build(float scale);

  std::unique_ptr<ImFontAtlas> atlas_;
  ui::Fonts fonts_;
  float built_scale_ = 0;
  GlyphAtlas glyphs_;
};

}  // namespace tavrel::present
