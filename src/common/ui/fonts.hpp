#pragma once

#include <map>
#include <memory>
#include <vector>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"
#include "common/base/thread_owner.hpp"
#include "common/ui/glyph_set.hpp"

struct ImFont;
struct ImFontAtlas;

namespace tavrel::ui {

enum class Weight { Regular, SemiBold };
// Inter for everything but what a person reads or compares character by character: addresses, names that are typed
// exactly, fingerprints and codes, which take the monospace face. Its SemiBold is the face's Bold.
enum class Family { Proportional, Monospace };

// A text's look: its size in points, its weight and its family.
struct TextStyle {
  float points = 14;
  Weight weight = Weight::Regular;
  Family family = Family::Proportional;

  friend auto operator<=>(const TextStyle&, const TextStyle&) = default;
};

namespace text {
inline constexpr TextStyle kBody{14, Weight::Regular};
inline constexpr TextStyle kStrong{14, Weight::SemiBold};
inline constexpr TextStyle kSmall{12, Weight::Regular};
inline constexpr TextStyle kCaption{11, Weight::SemiBold};
inline constexpr TextStyle kButton{14, Weight::SemiBold};
inline constexpr TextStyle kCardHeading{17, Weight::SemiBold};
inline constexpr TextStyle kDisplay{16, Weight::SemiBold};
inline constexpr TextStyle kPageHeading{24, Weight::SemiBold};
inline constexpr TextStyle kMono{14, Weight::Regular, Family::Monospace};
inline constexpr TextStyle kMonoSmall{12, Weight::Regular, Family::Monospace};
inline constexpr TextStyle kCode{24, Weight::SemiBold, Family::Monospace};
}  // namespace text

// The window's fonts: Inter and the monospace face, built into the program, at the sizes above and the window's scale,
// with the system's fonts merged in for the characters that Inter lacks. Rebuilt when the scale changes or a new
// character appears. Owned by the UI thread, beside the atlas it fills.
class Fonts {
 public:
  Fonts();

  // Fills the atlas anew. The caller then has the renderer upload it.
  void build(ImFontAtlas& atlas, float scale);
  ImFont* get(TextStyle style) const;

  // Every text that is drawn passes here; true when the atlas must be rebuilt to show it.
  bool note(std::string_view text) {
    owner_.check();
    return glyphs_.note(text);
  }

 private:
  std::vector<Bytes> fallbacks_;  // the system's font files, read once
  bool fallbacks_read_ = false;
  GlyphSet glyphs_;
  std::vector<char32_t> built_in_;
  std::vector<char32_t> extra_;  // the atlas keeps pointers to both range lists
  std::map<TextStyle, ImFont*> fonts_;
  ThreadOwner owner_{"Fonts"};
};

}  // namespace tavrel::ui
