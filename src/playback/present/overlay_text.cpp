#include "playback/present/overlay_text.hpp"

#include <algorithm>
#include <array>

#include "common/base/text.hpp"

namespace tavrel::present {
namespace {

constexpr uint8_t kPanelAlpha = 192;
constexpr uint32_t kCell = 12;  // a glyph's 5 columns at twice their size, and a gap
constexpr uint32_t kLine = 16;
constexpr uint32_t kMargin = 6;

// Seven rows from the top, each five columns with the leftmost in the highest bit. The overlay's texts are read in
// these 41 characters alone: any other keeps its cell empty.
using Glyph = std::array<uint8_t, 7>;

struct DotGlyph {
  char character;
  Glyph rows;
};

constexpr DotGlyph kFont[] = {
    {'-', {0b00000, 0b00000, 0b00000, 0b11111, 0b00000, 0b00000, 0b00000}},
    {'.', {0b00000, 0b00000, 0b00000, 0b00000, 0b00000, 0b01100, 0b01100}},
    {'/', {0b00001, 0b00010, 0b00010, 0b00100, 0b01000, 0b01000, 0b10000}},
    {'0', {0b01110, 0b10001, 0b10011, 0b10101, 0b11001, 0b10001, 0b01110}},
    {'1', {0b00100, 0b01100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {'2', {0b01110, 0b10001, 0b00001, 0b00010, 0b00100, 0b01000, 0b11111}},
    {'3', {0b11110, 0b00001, 0b00001, 0b01110, 0b00001, 0b00001, 0b11110}},
    {'4', {0b00010, 0b00110, 0b01010, 0b10010, 0b11111, 0b00010, 0b00010}},
    {'5', {0b11111, 0b10000, 0b11110, 0b00001, 0b00001, 0b10001, 0b01110}},
    {'6', {0b00110, 0b01000, 0b10000, 0b11110, 0b10001, 0b10001, 0b01110}},
    {'7', {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b01000, 0b01000}},
    {'8', {0b01110, 0b10001, 0b10001, 0b01110, 0b10001, 0b10001, 0b01110}},
    {'9', {0b01110, 0b10001, 0b10001, 0b01111, 0b00001, 0b00010, 0b01100}},
    {':', {0b00000, 0b01100, 0b01100, 0b00000, 0b01100, 0b01100, 0b00000}},
    {'A', {0b01110, 0b10001, 0b10001, 0b11111, 0b10001, 0b10001, 0b10001}},
    {'B', {0b11110, 0b10001, 0b10001, 0b11110, 0b10001, 0b10001, 0b11110}},
    {'C', {0b01110, 0b10001, 0b10000, 0b10000, 0b10000, 0b10001, 0b01110}},
    {'D', {0b11100, 0b10010, 0b10001, 0b10001, 0b10001, 0b10010, 0b11100}},
    {'E', {0b11111, 0b10000, 0b10000, 0b11110, 0b10000, 0b10000, 0b11111}},
    {'F', {0b11111, 0b10000, 0b10000, 0b11110, 0b10000, 0b10000, 0b10000}},
    {'G', {0b01110, 0b10001, 0b10000, 0b10111, 0b10001, 0b10001, 0b01111}},
    {'H', {0b10001, 0b10001, 0b10001, 0b11111, 0b10001, 0b10001, 0b10001}},
    {'I', {0b01110, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {'J', {0b00111, 0b00010, 0b00010, 0b00010, 0b00010, 0b10010, 0b01100}},
    {'K', {0b10001, 0b10010, 0b10100, 0b11000, 0b10100, 0b10010, 0b10001}},
    {'L', {0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b11111}},
    {'M', {0b10001, 0b11011, 0b10101, 0b10101, 0b10001, 0b10001, 0b10001}},
    {'N', {0b10001, 0b10001, 0b11001, 0b10101, 0b10011, 0b10001, 0b10001}},
    {'O', {0b01110, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110}},
    {'P', {0b11110, 0b10001, 0b10001, 0b11110, 0b10000, 0b10000, 0b10000}},
    {'Q', {0b01110, 0b10001, 0b10001, 0b10001, 0b10101, 0b10010, 0b01101}},
    {'R', {0b11110, 0b10001, 0b10001, 0b11110, 0b10100, 0b10010, 0b10001}},
    {'S', {0b01111, 0b10000, 0b10000, 0b01110, 0b00001, 0b00001, 0b11110}},
    {'T', {0b11111, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100}},
    {'U', {0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110}},
    {'V', {0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01010, 0b00100}},
    {'W', {0b10001, 0b10001, 0b10001, 0b10101, 0b10101, 0b10101, 0b01010}},
    {'X', {0b10001, 0b10001, 0b01010, 0b00100, 0b01010, 0b10001, 0b10001}},
    {'Y', {0b10001, 0b10001, 0b01010, 0b00100, 0b00100, 0b00100, 0b00100}},
    {'Z', {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b10000, 0b11111}},
    {'\\', {0b10000, 0b01000, 0b01000, 0b00100, 0b00010, 0b00010, 0b00001}},
    {'|', {0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100}},
};

const Glyph* glyph_of(char32_t character) {
  if (character >= U'a' && character <= U'z') character -= U'a' - U'A';
  for (const auto& entry : kFont) {
    if (static_cast<char32_t>(static_cast<unsigned char>(entry.character)) == character) return &entry.rows;
  }
  return nullptr;
}

std::u32string characters(std::string_view line) {
  std::u32string result;
  while (!line.empty()) result.push_back(take_character(line).value_or(U'\uFFFD'));
  return result;
}

void paint_block(OverlayImage& image, uint32_t x, uint32_t y) {
  for (uint32_t dy = 0; dy < 2; ++dy) {
    for (uint32_t dx = 0; dx < 2; ++dx) {
      uint8_t* pixel = &image.rgba[(static_cast<size_t>(y + dy) * image.width + x + dx) * 4];
      std::fill_n(pixel, 4, uint8_t{255});
    }
  }
}

void paint_glyph(OverlayImage& image, const Glyph& glyph, uint32_t left, uint32_t top) {
  for (uint32_t row = 0; row < glyph.size(); ++row) {
    for (uint32_t column = 0; column < 5; ++column) {
      if (glyph[row] & (0b10000 >> column)) paint_block(image, left + 2 * column, top + 2 * row);
    }
  }
}

}  // namespace

std::optional<OverlayImage> render_overlay_text(const std::vector<std::string>& lines) {
  if (lines.empty()) return std::nullopt;
  std::vector<std::u32string> shown;
  size_t widest = 0;
  for (const std::string& line : lines) {
    shown.push_back(characters(line));
    widest = std::max(widest, shown.back().size());
  }
  OverlayImage image{.width = kCell * static_cast<uint32_t>(widest) + 2 * kMargin,
                     .height = kLine * static_cast<uint32_t>(lines.size()) + 2 * kMargin};
  image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
  for (size_t pixel = 0; pixel < image.rgba.size(); pixel += 4) image.rgba[pixel + 3] = kPanelAlpha;
  for (size_t line = 0; line < shown.size(); ++line) {
    for (size_t at = 0; at < shown[line].size(); ++at) {
      if (const Glyph* glyph = glyph_of(shown[line][at])) {
        paint_glyph(image, *glyph, kCell * static_cast<uint32_t>(at) + kMargin,
                    kLine * static_cast<uint32_t>(line) + kMargin);
      }
    }
  }
  return image;
}

}  // namespace tavrel::present
