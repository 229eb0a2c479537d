#pragma once

#include "common/ui/palette.hpp"

struct ImGuiStyle;
struct ImVec4;

namespace tavrel::ui {

// Dear ImGui's own colours and measures, set from the palette so that whatever a view draws with the toolkit's
// plain calls (scroll bars, separators, pop-ups) matches the widgets.
void apply_style(ImGuiStyle& style, float scale);

ImVec4 to_vec4(Colour colour);

}  // namespace tavrel::ui
