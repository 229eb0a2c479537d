#include <gmock/gmock.h>

#include "common/ui/glyph_set.hpp"

namespace tavrel::ui {
namespace {

TEST(GlyphSet, AsksForARebuildOnlyForCharactersTheAtlasLacks) {
  GlyphSet glyphs;
  EXPECT_FALSE(glyphs.note("Build machine · Connect…"));  // Latin and the built-in punctuation
  EXPECT_TRUE(glyphs.note("Αθήνα"));
  EXPECT_FALSE(glyphs.note("Αθήνα"));
  EXPECT_TRUE(glyphs.note("北京"));
  EXPECT_FALSE(glyphs.note("\x01\xff"));  // control characters and broken bytes add nothing
  // Neighbours merge into one range; the list ends in 0.
  GlyphSet run;
  (void)run.note("\u0391\u0392\u0393\u03A9");
  EXPECT_THAT(run.ranges(), testing::ElementsAre(0x391, 0x393, 0x3A9, 0x3A9, 0));
}

}  // namespace
}  // namespace tavrel::ui
