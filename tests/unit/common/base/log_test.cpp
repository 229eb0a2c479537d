#include <gmock/gmock.h>

#include "common/base/log.hpp"
#include "common/base/text.hpp"

namespace tavrel {
namespace {

// Each line as the log writes it, without its time.
std::vector<std::string> written(const std::function<void(const log::Target&)>& logging) {
  std::vector<std::string> lines;
  log::install(*log::Filter::parse("info"),
               {{[&](std::string_view line) { lines.emplace_back(line.substr(line.find(' ') + 1)); }}});
  logging(log::Target{"vesk_media::pipeline"});
  log::install({}, {});
  return lines;
}

TEST(Log, AFieldCannotPassForMoreOfItsLine) {
  struct Case {
    std::string_view value;
    std::string_view shown;
  };
  for (const Case& c : {
           Case{"plain", "raw=plain"},
           Case{"two words", "raw=two words"},
           Case{"x ok=true", R"(raw="x ok=true")"},
           Case{R"(say "hi")", R"(raw="say \"hi\"")"},
           Case{"a\\b=c", R"(raw="a\\b=c")"},
           Case{"line\n INFO x: forged", R"(raw=line\n INFO x: forged)"},
       }) {
    const auto lines = written([&](const log::Target& target) { target.info("m", {{"raw", c.value}, {"n", 1}}); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::format(" INFO vesk_media::pipeline: m {} n=1\n", c.shown)) << c.value;
  }
}

TEST(Log, ControlsSeparatorsAndDirectionMarksAreEscaped) {
  struct Case {
    std::string_view text;
    std::string_view escaped;
  };
  for (const Case& c : {
           Case{"a\tb\rc", R"(a\tb\rc)"},
           Case{"\x1b[31m", R"(\u{1b}[31m)"},
           Case{"a\u2028b\u2029c", R"(a\u{2028}b\u{2029}c)"},
           Case{"\u202Eevil\u202C", R"(\u{202e}evil\u{202c})"},
           Case{"\u2066x\u2069\u200F\u061C", R"(\u{2066}x\u{2069}\u{200f}\u{61c})"},
           Case{"caf\u00e9 \u4e2d", "caf\u00e9 \u4e2d"},
       }) {
    EXPECT_EQ(escape_controls(c.text), c.escaped);
  }
}

TEST(Log, PeerTextIsCutOnACharacterAndMarked) {
  EXPECT_EQ(cap_peer_text("short"), "short");
  EXPECT_EQ(cap_peer_text(std::string(300, 'x')), std::string(300, 'x'));
  EXPECT_EQ(cap_peer_text(std::string(301, 'x')), std::string(300, 'x') + " [cut: 301 bytes in all]");
  // Three bytes a character: the one that would cross the bound goes whole.
  std::string wide;
  for (int i = 0; i < 101; ++i) wide += "\u4e2d";
  EXPECT_EQ(cap_peer_text(wide), wide.substr(0, 300) + " [cut: 303 bytes in all]");
  EXPECT_EQ(cap_peer_text("ab\u4e2d", 4), "ab [cut: 5 bytes in all]");

  // Whatever a caller lets through whole, a line holds at most some kilobytes of it.
  const std::string huge(1 << 20, 'y');
  const auto lines = written([&](const log::Target& target) { target.info(huge, {{"raw", huge}}); });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_LT(lines[0].size(), 40'000u);
  EXPECT_EQ(std::ranges::count(lines[0], '\n'), 1);
}

}  // namespace
}  // namespace tavrel
