// A row of pills, drawn with the window's buttons.
#include "desktop/views/choice_pills.hpp"

#include <imgui.h>

#include "common/ui/widgets.hpp"

namespace tavrel::views {

std::optional<size_t> choices(ui::Frame& ui, std::span<const std::string> labels, size_t current, std::string_view id) {
  std::optional<size_t> picked;
  for (size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) {
      // Wrap when the next pill would pass the region's edge; its width is a fair guess from its text.
      const float guess = ImGui::CalcTextSize(labels[i].c_str()).x + ui.pt(40);
      const float edge = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
      if (ImGui::GetItemRectMax().x + ui.pt(6) + guess <= edge) ImGui::SameLine(0, ui.pt(6));
    }
    const auto kind = i == current ? ui::ButtonKind::Primary : ui::ButtonKind::Secondary;
    const std::string label = id.empty() ? labels[i] : labels[i] + "##" + std::string(id) + std::to_string(i);
    if (ui::button(ui, label, kind) && i != current) picked = i;
  }
  return picked;
}

}  // namespace tavrel::views
