#include "desktop/views/list_heading.hpp"

#include <algorithm>
#include <format>

#include "desktop/views/desktop_cards.hpp"

namespace tavrel::views {

std::string all_orgs_counts(size_t signed_in, size_t to_sign_in_again) {
  std::string text = std::format("{} signed in", signed_in);
  if (to_sign_in_again > 0) text += std::format(", {} to sign in again", to_sign_in_again);
  return text;
}

std::vector<HeadingButton> heading_buttons(bool has_session, bool busy, bool also_busy) {
  if (has_session) return {HeadingButton::LogOut, HeadingButton::Refresh};
  if (busy || also_busy) return {};
  return {HeadingButton::Remove};
}

std::string adding_root_text(std::string_view portal) {
  return std::format("Adding {}'s root to Tavrel's trust list...", shown_address(portal));
}

std::string deployments_address(std::string_view portal) { return shown_address(portal); }

std::vector<std::string> login_ended_texts(std::string_view name, const std::optional<std::string>& reason,
                                           bool others_logged_in) {
  std::vector<std::string> texts{std::format("Your login to {} has ended.", name)};
  if (reason) texts.push_back(*reason);
  if (others_logged_in) texts.emplace_back("Your other logins are still logged in.");
  return texts;
}

std::string desktops_count(size_t listed) { return std::format("{} desktops", listed); }

float filter_box_width(float available_points) { return std::clamp(available_points - 200.f, 140.f, 420.f); }

}  // namespace tavrel::views
