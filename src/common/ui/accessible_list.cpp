#include "common/ui/accessible_list.hpp"

namespace tavrel::ui {

std::optional<size_t> AccessibleList::at(float x, float y) const {
  owner_.check();
  for (size_t index = shown_.size(); index-- > 0;) {
    if (shown_[index].rect.contains(x, y)) return index;
  }
  return std::nullopt;
}

}  // namespace tavrel::ui
