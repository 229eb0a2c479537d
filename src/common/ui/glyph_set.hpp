#pragma once

#include <set>
#include <string_view>
#include <vector>

#include "common/base/thread_owner.hpp"

// Plain code: no Windows header.
namespace tavrel::ui {

// The characters beyond the built-in ranges that the window has been asked to show: a name in Greek, Chinese or
// Devanagari, say. The font atlas is rebuilt with them the frame after they first appear. Owned by the UI thread.
class GlyphSet {
 public:
  // True when the text brought a character that the atlas lacks.
  bool note(std::string_view text);
  bool covers(char32_t character) const;

  // Dear ImGui's range list: pairs of first and last, ending in 0.
  std::vector<char32_t> ranges() const;
  // The ranges that every atlas holds: Latin, its punctuation and the few symbols the windows draw.
  static std::vector<char32_t> built_in_ranges();

 private:
  bool known(char32_t character) const;  // covers() without the check, for the loop over a text's characters

  std::set<char32_t> extra_;
  ThreadOwner owner_{"GlyphSet"};
};

}  // namespace tavrel::ui
