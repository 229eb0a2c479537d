#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/account/account.hpp"
#include "desktop/portal/session.hpp"

// The text form of logins that the settings keep ("portal tenant[ subject]"), and the small values the views derive
// from a login.
namespace tavrel::account {

std::optional<LoginKey> parse_login_key(std::string_view text);
// An organisation saved without a person becomes the first kept login of it that is not listed otherwise.
std::vector<std::string> complete_login_keys(const std::vector<std::string>& saved,
                                             const std::vector<portal::KeptSignIn>& kept);
// At most two capitals: "acme-west" gives "AW", "acme" gives "AC"; "?" when nothing is left.
std::string initials(std::string_view name);
// The organisation's own colour slot, moved on by the subject's rank among its logins.
size_t colour_slot(const LoginKey& login, const std::vector<std::string>& organisation_subjects, size_t colours);

// One row of the central list: a desktop the portal listed, a saved entry, or both.
struct OrgRow {
  std::optional<portal::Desktop> desktop;
  std::optional<settings::Connection> saved;
};
// The rows of one organisation (its portal and tenant), in their order.
std::vector<OrgRow> keep_org_rows(std::vector<OrgRow> rows, const std::optional<LoginKey>& organisation);

}  // namespace tavrel::account
