#include "redirect/clipboard/clipboard_text.hpp"

#include <algorithm>

#include "common/base/text.hpp"

namespace tavrel::clipboard {

std::string text_from_block(std::u16string_view block) {
  const std::u16string_view bounded = block.substr(0, kReadUnitsMax);
  return to_utf8(bounded.substr(0, std::min(bounded.find(u'\0'), bounded.size())));
}

}  // namespace tavrel::clipboard
