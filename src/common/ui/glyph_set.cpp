#include "common/ui/glyph_set.hpp"

#include <array>
#include <utility>

#include "common/base/text.hpp"

namespace tavrel::ui {
namespace {

constexpr std::array<std::pair<char32_t, char32_t>, 5> kBuiltIn{{
    {0x0020, 0x024F},  // Latin, Latin-1 and both Latin Extended blocks
    {0x2000, 0x206F},  // general punctuation: dashes, quotes, the ellipsis, the middle dots of the hints
    {0x20AC, 0x20AC},  // the euro sign
    {0x2190, 0x21FF},  // arrows
    {0xFFFD, 0xFFFD},  // the replacement character
}};

}  // namespace

bool GlyphSet::covers(char32_t character) const {
  owner_.check();
  return known(character);
}

bool GlyphSet::known(char32_t character) const {
  for (const auto& [first, last] : kBuiltIn) {
    if (character >= first && character <= last) return true;
  }
  return extra_.contains(character);
}

bool GlyphSet::note(std::string_view text) {
  owner_.check();
  bool added = false;
  while (!text.empty()) {
    const auto character = take_character(text);
    if (!character || is_control(*character) || known(*character)) continue;
    extra_.insert(*character);
    added = true;
  }
  return added;
}

std::vector<char32_t> GlyphSet::ranges() const {
  owner_.check();
  std::vector<char32_t> ranges;
  for (char32_t character : extra_) {
    if (!ranges.empty() && ranges.back() + 1 == character) {
      ranges.back() = character;
    } else {
      ranges.insert(ranges.end(), {character, character});
    }
  }
  ranges.push_back(0);
  return ranges;
}

std::vector<char32_t> GlyphSet::built_in_ranges() {
  std::vector<char32_t> ranges;
  for (const auto& [first, last] : kBuiltIn) ranges.insert(ranges.end(), {first, last});
  ranges.push_back(0);
  return ranges;
}

}  // namespace tavrel::ui
