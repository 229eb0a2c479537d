#include "playback/present/overlay_text.hpp"

#include <algorithm>
#include <array>

#include "common/base/text.hpp"

namespace tavrel::present {
namespace {

using Glyph = std::array<uint8_t, 7>;  // rows from the top, the leftmost column in bit 4

constexpr uint32_t kCell = 12;  // the advance along a line
constexpr uint32_t kLine = 16;  // the advance between lines
constexpr uint32_t kMargin = 6;
constexpr uint8_t kPanelAlpha = 192;

struct GlyphRow {
  char32_t code;
  Glyph rows;
};

constexpr GlyphRow kFont[] = {
    {U'-', {0b00000, 0b00000, 0b00000, 0b11111, 0b00000, 0b00000, 0b00000}},
    {U'.', {0b00000, 0b00000, 0b00000, 0b00000, 0b00000, 0b01100, 0b01100}},
    {U'/', {0b00001, 0b00010, 0b00010, 0b00100, 0b01000, 0b01000, 0b10000}},
    {U'0', {0b01110, 0b10001, 0b10011, 0b10101, 0b11001, 0b10001, 0b01110}},
    {U'1', {0b00100, 0b01100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {U'2', {0b01110, 0b10001, 0b00001, 0b00010, 0b00100, 0b01000, 0b11111}},
    {U'3', {0b11111, 0b00010, 0b00100, 0b00010, 0b00001, 0b10001, 0b01110}},
    {U'4', {0b00010, 0b00110, 0b01010, 0b10010, 0b11111, 0b00010, 0b00010}},
    {U'5', {0b11111, 0b10000, 0b11110, 0b00001, 0b00001, 0b10001, 0b01110}},
    {U'6', {0b00110, 0b01000, 0b10000, 0b11110, 0b10001, 0b10001, 0b01110}},
    {U'7', {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b01000, 0b01000}},
    {U'8', {0b01110, 0b10001, 0b10001, 0b01110, 0b10001, 0b10001, 0b01110}},
    {U'9', {0b01110, 0b10001, 0b10001, 0b01111, 0b00001, 0b00010, 0b01100}},
    {U':', {0b00000, 0b01100, 0b01100, 0b00000, 0b01100, 0b01100, 0b00000}},
    {U'A', {0b01110, 0b10001, 0b10001, 0b11111, 0b10001, 0b10001, 0b10001}},
    {U'B', {0b11110, 0b10001, 0b10001, 0b11110, 0b10001, 0b10001, 0b11110}},
    {U'C', {0b01110, 0b10001, 0b10000, 0b10000, 0b10000, 0b10001, 0b01110}},
    {U'D', {0b11100, 0b10010, 0b10001, 0b10001, 0b10001, 0b10010, 0b11100}},
    {U'E', {0b11111, 0b10000, 0b10000, 0b11110, 0b10000, 0b10000, 0b11111}},
    {U'F', {0b11111, 0b10000, 0b10000, 0b11110, 0b10000, 0b10000, 0b10000}},
    {U'G', {0b01110, 0b10001, 0b10000, 0b10111, 0b10001, 0b10001, 0b01111}},
    {U'H', {0b10001, 0b10001, 0b10001, 0b11111, 0b10001, 0b10001, 0b10001}},
    {U'I', {0b01110, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {U'J', {0b00111, 0b00010, 0b00010, 0b00010, 0b00010, 0b10010, 0b01100}},
    {U'K', {0b10001, 0b10010, 0b10100, 0b11000, 0b10100, 0b10010, 0b10001}},
    {U'L', {0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b11111}},
    {U'M', {0b10001, 0b11011, 0b10101, 0b10101, 0b10001, 0b10001, 0b10001}},
    {U'N', {0b10001, 0b10001, 0b11001, 0b10101, 0b10011, 0b10001, 0b10001}},
    {U'O', {0b01110, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110}},
    {U'P', {0b11110, 0b10001, 0b10001, 0b11110, 0b10000, 0b10000, 0b10000}},
    {U'Q', {0b01110, 0b10001, 0b10001, 0b10001, 0b10101, 0b10010, 0b01101}},
    {U'R', {0b11110, 0b10001, 0b10001, 0b11110, 0b10100, 0b10010, 0b10001}},
    {U'S', {0b01111, 0b10000, 0b10000, 0b01110, 0b00001, 0b00001, 0b11110}},
    {U'T', {0b11111, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100}},
    {U'U', {0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110}},
    {U'V', {0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01010, 0b00100}},
    {U'W', {0b10001, 0b10001, 0b10001, 0b10101, 0b10101, 0b10101, 0b01010}},
    {U'X', {0b10001, 0b10001, 0b01010, 0b00100, 0b01010, 0b10001, 0b10001}},
    {U'Y', {0b10001, 0b10001, 0b10001, 0b01010, 0b00100, 0b00100, 0b00100}},
    {U'Z', {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b10000, 0b11111}},
    {U'\\', {0b10000, 0b01000, 0b01000, 0b00100, 0b00010, 0b00010, 0b00001}},
    {U'|', {0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100}},
};

const Glyph* glyph(char32_t code) {
  if (code >= U'a' && code <= U'z') code -= U'a' - U'A';
  const auto found = std::ranges::find(kFont, code, &GlyphRow::code);
  return found == std::end(kFont) ? nullptr : &found->rows;
}

void paint_glyph(OverlayImage& image, const Glyph& rows, uint32_t left, uint32_t top) {
  for (uint32_t j = 0; j < rows.size(); ++j) {
    for (uint32_t i = 0; i < 5; ++i) {
      if (!(rows[j] & (0b10000 >> i))) continue;
      for (uint32_t dy = 0; dy < 2; ++dy) {
        const size_t row = static_cast<size_t>(top + 2 * j + dy) * image.width;
        std::fill_n(image.rgba.begin() + static_cast<ptrdiff_t>((row + left + 2 * i) * 4), 8, uint8_t{255});
      }
    }
  }
}

}  // namespace

std::optional<OverlayImage> render_overlay_text(const std::vector<std::string>& lines) {
  if (lines.empty()) return std::nullopt;
  std::vector<std::u32string> decoded;
  size_t longest = 0;
  for (std::string_view line : lines) {
    std::u32string characters;
    while (!line.empty()) characters.push_back(take_character(line).value_or(U'\uFFFD'));
    longest = std::max(longest, characters.size());
    decoded.push_back(std::move(characters));
  }
  OverlayImage image{.width = static_cast<uint32_t>(kCell * longest + 2 * kMargin),
                     .height = static_cast<uint32_t>(kLine * lines.size() + 2 * kMargin)};
  image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
  for (size_t pixel = 0; pixel < image.rgba.size(); pixel += 4) image.rgba[pixel + 3] = kPanelAlpha;
  for (size_t g = 0; g < decoded.size(); ++g) {
    for (size_t k = 0; k < decoded[g].size(); ++k) {
      if (const Glyph* rows = glyph(decoded[g][k])) {
        paint_glyph(image, *rows, static_cast<uint32_t>(kCell * k + kMargin),
                    static_cast<uint32_t>(kLine * g + kMargin));
      }
    }
  }
  return image;
}

}  // namespace tavrel::present
