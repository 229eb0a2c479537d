#include "playback/present/status_panel_win.hpp"

#include <imgui.h>

#include <cmath>

#include "common/base/text.hpp"

namespace tavrel::present {
namespace {

constexpr ui::TextStyle kStyle = ui::text::kStrong;
constexpr float kPaddingPoints = 8;

}  // namespace

StatusPanel::StatusPanel() : atlas_(std::make_unique<ImFontAtlas>()) {}

StatusPanel::~StatusPanel() = default;

void StatusPanel::build(float scale) {
  fonts_.build(*atlas_, scale);
  built_scale_ = scale;
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  atlas_->GetTexDataAsAlpha8(&pixels, &width, &height);
  ImFont* font = fonts_.get(kStyle);
  glyphs_ = GlyphAtlas{
      .width = static_cast<uint32_t>(width),
      .height = static_cast<uint32_t>(height),
      .coverage = std::span<const uint8_t>(pixels, static_cast<size_t>(width) * height),
      .line_height = std::round(font->FontSize * 1.25f),
      .glyph = [font, width, height](char32_t character) -> std::optional<GlyphBox> {
        const ImFontGlyph* glyph = font->FindGlyph(static_cast<ImWchar>(character));
        if (!glyph) return std::nullopt;
        return GlyphBox{.left = static_cast<int>(std::lround(glyph->X0)),
                        .top = static_cast<int>(std::lround(glyph->Y0)),
                        .width = glyph->Visible ? static_cast<int>(std::lround((glyph->U1 - glyph->U0) * width)) : 0,
                        .height = glyph->Visible ? static_cast<int>(std::lround((glyph->V1 - glyph->V0) * height)) : 0,
                        .atlas_x = static_cast<int>(std::lround(glyph->U0 * width)),
                        .atlas_y = static_cast<int>(std::lround(glyph->V0 * height)),
                        .advance = glyph->AdvanceX};
      },
  };
}

std::optional<OverlayImage> StatusPanel::render(const std::vector<std::string>& lines, float scale) {
  if (lines.empty()) return std::nullopt;
  bool stale = scale != built_scale_;
  for (const std::string& line : lines) stale = fonts_.note(ascii_upper(line)) || stale;
  if (stale) build(scale);
  return render_overlay_text(lines, glyphs_, static_cast<uint32_t>(std::lround(kPaddingPoints * scale)));
}

}  // namespace tavrel::present
