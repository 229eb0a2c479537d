#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/account/account.hpp"
#include "desktop/app/login_texts.hpp"

// What the central list says when it has no rows to show. Plain functions; the window's thread.
namespace tavrel::app {

struct EmptyText {
  std::string_view strong;
  std::string_view label;  // plain text between the two; often empty
  std::string_view weak;
  bool operator==(const EmptyText&) const = default;
};

// One organisation's list.
EmptyText empty_org_text(std::string_view filter, bool list_received, LoginState state);
// All organizations together.
EmptyText empty_all_text(std::string_view filter, const std::vector<account::Account>& logins);

}  // namespace tavrel::app
