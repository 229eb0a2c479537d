#include "desktop/account/login_keys.hpp"

#include <utf8proc.h>

#include <algorithm>

#include "common/base/text.hpp"

namespace tavrel::account {
namespace {

bool is_letter_or_digit(char32_t character) {
  const auto category = utf8proc_category(static_cast<utf8proc_int32_t>(character));
  return (category >= UTF8PROC_CATEGORY_LU && category <= UTF8PROC_CATEGORY_LO) || category == UTF8PROC_CATEGORY_ND;
}

std::string capitals(const std::vector<char32_t>& characters) {
  std::string text;
  for (const char32_t c : characters) {
    append_character(text, static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(c))));
  }
  return text.empty() ? "?" : text;
}

uint32_t fnv1a(std::string_view text) {
  uint32_t hash = 2166136261u;
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash;
}

}  // namespace

std::optional<LoginKey> parse_login_key(std::string_view text) {
  const size_t first = text.find(' ');
  if (first == std::string_view::npos) return std::nullopt;
  const std::string_view rest = text.substr(first + 1);
  const size_t second = rest.find(' ');
  const std::string_view tenant = rest.substr(0, second);
  if (tenant.empty()) return std::nullopt;
  const std::string_view subject = second == std::string_view::npos ? "" : rest.substr(second + 1);
  return LoginKey{std::string(text.substr(0, first)), std::string(tenant), std::string(subject)};
}

std::vector<std::string> complete_login_keys(const std::vector<std::string>& saved,
                                             const std::vector<portal::KeptSignIn>& kept) {
  std::vector<std::string> completed;
  for (const std::string& text : saved) {
    const auto key = parse_login_key(text);
    std::optional<std::string> full;
    if (key && key->subject.empty()) {
      for (const auto& sign_in : kept) {
        const std::string candidate = LoginKey{sign_in.portal, sign_in.tenant, sign_in.subject}.text();
        if (sign_in.portal != key->portal || sign_in.tenant != key->tenant) continue;
        if (std::ranges::contains(saved, candidate) || std::ranges::contains(completed, candidate)) continue;
        full = candidate;
        break;
      }
    }
    completed.push_back(full.value_or(text));
  }
  return completed;
}

std::string initials(std::string_view name) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '-' || name[i] == '_' || name[i] == ' ' || name[i] == '.') {
      parts.push_back(name.substr(start, i - start));
      start = i + 1;
    }
  }
  std::vector<char32_t> taken;
  if (parts.size() >= 2) {
    for (std::string_view part : {parts[0], parts[1]}) {
      if (auto first = part.empty() ? std::nullopt : take_character(part)) taken.push_back(*first);
    }
    return capitals(taken);
  }
  for (std::string_view rest = name; !rest.empty() && taken.size() < 2;) {
    if (const auto c = take_character(rest); c && is_letter_or_digit(*c)) taken.push_back(*c);
  }
  return capitals(taken);
}

size_t colour_slot(const LoginKey& login, const std::vector<std::string>& organisation_subjects, size_t colours) {
  const size_t n = std::max<size_t>(colours, 1);
  std::vector<std::string> subjects = organisation_subjects;
  subjects.push_back(login.subject);
  std::ranges::sort(subjects);
  const auto rank = static_cast<size_t>(std::ranges::find(subjects, login.subject) - subjects.begin());
  return (fnv1a(login.portal + " " + login.tenant) + rank) % n;
}

std::vector<OrgRow> keep_org_rows(std::vector<OrgRow> rows, const std::optional<LoginKey>& organisation) {
  std::erase_if(rows, [&](const OrgRow& row) {
    if (row.desktop) return false;
    const auto& saved = row.saved;
    const bool ours = organisation && saved && saved->portal && *saved->portal == organisation->portal &&
                      (saved->tenant.empty() || saved->tenant == organisation->tenant);
    return !ours;
  });
  return rows;
}

}  // namespace tavrel::account
