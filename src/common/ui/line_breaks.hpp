#pragma once

#include <functional>
#include <string>
#include <string_view>

// Where a paragraph's lines break. The toolkit would also break after a full stop or a comma, which splits a
// file's extension from its bracket, "(.tavrel)", or a number from its decimals; these lines break at spaces only.
namespace tavrel::ui {

// `text` with each space that ends a line turned into a line break, so that no line is wider than `width` as
// `measure` finds it, unless a single word is. Breaks already in the text stay.
std::string break_at_spaces(std::string_view text, float width, const std::function<float(std::string_view)>& measure);

}  // namespace tavrel::ui
