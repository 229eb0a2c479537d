#include "desktop/portal/session_identity.hpp"

#include <algorithm>
#include <deque>
#include <format>
#include <utility>

#include "common/base/encoding.hpp"
#include "common/base/shared.hpp"
#include "common/ticket/identity_line.hpp"

namespace tavrel::portal::session_identity {
namespace {

using Kept = std::deque<std::pair<std::string, std::string>>;  // link, line; oldest first

Shared<Kept>& kept() {
  static Shared<Kept> identities;
  return identities;
}

}  // namespace

std::string identity_line(const crypto::ClientIdentity& identity) {
  return std::format("{} {} {}", ticket::kIdentityTag, to_hex(identity.certificate), to_hex(identity.private_key));
}

void remember(std::string link, std::string line) {
  Kept dropped;  // destroyed outside the lock
  {
    auto identities = kept().lock();
    std::erase_if(*identities, [&](const auto& entry) { return entry.first == link; });
    identities->emplace_back(std::move(link), std::move(line));
    while (identities->size() > kKeptIdentities) {
      dropped.push_back(std::move(identities->front()));
      identities->pop_front();
    }
  }
}

std::optional<std::string> take(std::string_view link) {
  auto identities = kept().lock();
  const auto found = std::ranges::find(*identities, link, &Kept::value_type::first);
  if (found == identities->end()) return std::nullopt;
  std::string line = std::move(found->second);
  identities->erase(found);
  return line;
}

}  // namespace tavrel::portal::session_identity
