#include "redirect/clipboard/clipboard_text.hpp"
#include "redirect/clipboard/typing_check.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::clipboard {
namespace {

using namespace std::literals;
using Kind = TypeTextError::Kind;

TEST(TypingCheck, OneShortLineWithoutControlCharacters) {
  const std::string line256(256, 'x');
  std::string astral;
  for (int i = 0; i < 256; ++i) astral += "\xF0\x9F\x98\x80";  // beyond the BMP: one character each
  struct Row {
    std::string text;
    std::variant<std::string, Kind> expected;
  };
  const Row rows[] = {
      {line256, line256},
      {astral, astral},
      {"hello\r\n\n", "hello"},
      {"   ", "   "},
      {"\r\n", Kind::NoText},
      {"", Kind::NoText},
      {"a\tb", Kind::ControlCharacter},
      {"one\ntwo", Kind::ControlCharacter},
      {"a\xC2\x85", Kind::ControlCharacter},  // U+0085
      {"a\x7F", Kind::ControlCharacter},
      {std::string(300, 'x') + "\t", Kind::ControlCharacter},  // wins over the length
  };
  for (const Row& row : rows) {
    const auto checked = check_typable(row.text);
    if (const auto* line = std::get_if<std::string>(&row.expected)) {
      EXPECT_EQ(checked, std::string_view(*line)) << row.text;
    } else {
      ASSERT_FALSE(checked) << row.text;
      EXPECT_EQ(checked.error().kind, std::get<Kind>(row.expected)) << row.text;
    }
  }
  const auto too_long = check_typable(std::string(257, 'x'));
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().text(), "the clipboard holds 257 characters; at most 256 can be typed");
}

TEST(ClipboardText, StopsAtTheTerminatorTheBlockOrTheLimit) {
  EXPECT_EQ(text_from_block(u"ab\0cd"sv), "ab");
  EXPECT_EQ(text_from_block(u"abc"), "abc");                // no terminator: the block's end bounds it
  EXPECT_EQ(text_from_block(u"a\xD83D"), "a\xEF\xBF\xBD");  // a lone high surrogate
  EXPECT_EQ(text_from_block(u"\xD83Dz"), "\xEF\xBF\xBDz");  // the unit after it stands alone
  const std::u16string exact(kReadUnitsMax, u'y');
  EXPECT_EQ(text_from_block(exact).size(), kReadUnitsMax);
  EXPECT_EQ(text_from_block(exact + u"z").size(), kReadUnitsMax);
}

}  // namespace
}  // namespace tavrel::clipboard
