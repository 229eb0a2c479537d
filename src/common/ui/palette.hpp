#pragma once

#include <cstdint>

// Plain code: no Windows header.
namespace tavrel::ui {

// A colour as red, green, blue and alpha, straight (not premultiplied).
struct Colour {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 255;

  constexpr Colour with_alpha(uint8_t alpha) const { return {r, g, b, alpha}; }
  constexpr uint32_t packed() const {  // Dear ImGui's IM_COL32 layout
    return uint32_t{r} | uint32_t{g} << 8 | uint32_t{b} << 16 | uint32_t{a} << 24;
  }
};

// The colours of both programs' windows.
namespace palette {

inline constexpr Colour kAccent{37, 99, 235};
inline constexpr Colour kAccentHovered{59, 116, 238};
inline constexpr Colour kAccentPressed{29, 79, 196};
inline constexpr Colour kDarkText{14, 27, 46};
inline constexpr Colour kMutedText{85, 100, 126};
inline constexpr Colour kWarningText{122, 75, 0};
inline constexpr Colour kWarningFill{254, 244, 226};
inline constexpr Colour kSuccessText{30, 107, 52};
inline constexpr Colour kSuccessFill{230, 244, 234};
inline constexpr Colour kDestructive{179, 38, 30};
inline constexpr Colour kSelectedFill{232, 239, 253};
inline constexpr Colour kHoverFill{241, 243, 246};
inline constexpr Colour kWindow{241, 243, 246};
inline constexpr Colour kPanel{255, 255, 255};
inline constexpr Colour kSecondaryHovered{247, 249, 252};
inline constexpr Colour kSecondaryPressed{236, 239, 244};
inline constexpr Colour kControlBorder = kDarkText.with_alpha(51);
inline constexpr Colour kCardBorder = kDarkText.with_alpha(28);
inline constexpr Colour kCardShadow{0, 0, 0, 20};
inline constexpr Colour kAmber{180, 83, 9};

}  // namespace palette
}  // namespace tavrel::ui
