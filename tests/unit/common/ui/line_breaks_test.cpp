#include <gmock/gmock.h>

#include "common/ui/line_breaks.hpp"

namespace tavrel::ui {
namespace {

float one_per_character(std::string_view text) { return static_cast<float>(text.size()); }

TEST(LineBreaks, LinesBreakAtSpacesOnly) {
  const struct {
    std::string_view text;
    float width;
    std::string_view broken;
  } cases[] = {
      {"Tavrel tickets (.tavrel) and older ones (.vesk) both open.", 16,
       "Tavrel tickets\n(.tavrel) and\nolder ones\n(.vesk) both\nopen."},
      {"fits on one line", 40, "fits on one line"},
      {"a averyveryverylongword b", 8, "a\naveryveryverylongword\nb"},  // a word wider than the line keeps it
      {"first line\nsecond line here", 11, "first line\nsecond line\nhere"},
      {"exact fit", 9, "exact fit"},
      {"", 10, ""},
  };
  for (const auto& [text, width, broken] : cases) EXPECT_EQ(break_at_spaces(text, width, one_per_character), broken);
}

}  // namespace
}  // namespace tavrel::ui
