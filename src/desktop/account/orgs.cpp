#include "desktop/account/orgs.hpp"

#include <algorithm>
#include <format>
#include <ranges>

#include "common/base/log.hpp"
#include "desktop/account/login_keys.hpp"
#include "desktop/portal/portal_origin.hpp"

namespace tavrel::account {
namespace {

constexpr log::Target kLog{"tavrel::orgs"};

bool same_login(const LoginKey& a, const LoginKey& b) {
  return a.portal == b.portal && a.tenant == b.tenant &&
         (a.subject == b.subject || a.subject.empty() || b.subject.empty());
}

std::optional<std::string> key_text(const Account& account) {
  const auto login = account.login();
  return login ? std::optional(login->text()) : std::nullopt;
}

}  // namespace

std::optional<size_t> position_of_key(const std::vector<Account>& logins, std::string_view key) {
  for (size_t i = 0; i < logins.size(); ++i) {
    if (key_text(logins[i]) == key) return i;
  }
  return std::nullopt;
}

Orgs::Orgs(NewPortal new_portal, std::shared_ptr<const SignInClock> clock)
    : new_portal_(std::move(new_portal)), clock_(std::move(clock)) {}

void Orgs::set_waker(Wake wake) {
  wake_ = std::move(wake);
  for (Account& account : logins_) account.set_wake(wake_);
}

void Orgs::set_keep_between_runs(bool on) {
  keep_between_runs_ = on;
  for (Account& account : logins_) account.set_keep_between_runs(on);
}

Account Orgs::prepared(Account account) const {
  account.set_wake(wake_);
  account.set_keep_between_runs(keep_between_runs_);
  return account;
}

Account& Orgs::append(Account account) { return logins_.emplace_back(prepared(std::move(account))); }

void Orgs::restore(const std::vector<portal::KeptSignIn>& kept, const std::vector<std::string>& saved_order,
                   const std::optional<std::string>& last_selection, bool open_last) {
  const std::vector<std::string> order = complete_login_keys(saved_order, kept);
  std::optional<std::string> last;
  if (last_selection) last = complete_login_keys({*last_selection}, kept).front();
  for (const auto& sign_in : kept) append(Account::from_kept(new_portal_(), clock_, sign_in)).resume_kept();
  for (const std::string& text : order) {
    const auto key = parse_login_key(text);
    if (key && !position_of_key(logins_, text)) append(Account::with_identity(new_portal_(), clock_, *key));
  }
  const auto rank = [&](const Account& account) {
    const auto text = key_text(account);
    const auto found = text ? std::ranges::find(order, *text) : order.end();
    return static_cast<size_t>(found - order.begin());
  };
  std::ranges::stable_sort(logins_, {}, rank);
  selected_ = open_last && last ? position_of_key(logins_, *last) : std::nullopt;
  saved_order_ = saved_order;
  saved_selection_ = last_selection;
  const size_t organizations = logins_.size();
  kLog.info("sign-in: going on with the kept sign-ins", {{"organizations", organizations}});
}

void Orgs::tick(Instant now) {
  for (Account& account : logins_) account.tick(now);
}

std::vector<AccountEvent> Orgs::accept_login(Instant now) {
  std::vector<std::string> listed_before;
  for (const Account& account : logins_) {
    if (auto text = key_text(account)) listed_before.push_back(*std::move(text));
  }
  std::vector<AccountEvent> events;
  std::vector<std::pair<size_t, portal::Session>> others;
  for (size_t i = 0; i < logins_.size(); ++i) {
    std::ranges::move(logins_[i].poll_sign_in(now), std::back_inserter(events));
    if (auto other = logins_[i].take_other_login()) others.emplace_back(i, *std::move(other));
  }
  insert_other_logins(std::move(others), now);
  while (drop_one_duplicate()) {
  }
  refuse_one_over_limit(listed_before);
  return events;
}

void Orgs::insert_other_logins(std::vector<std::pair<size_t, portal::Session>> sessions, Instant now) {
  for (auto& [from, session] : sessions | std::views::reverse) {
    const auto at = static_cast<std::ptrdiff_t>(from + 1);
    logins_.insert(logins_.begin() + at,
                   prepared(Account::from_session(new_portal_(), clock_, std::move(session), now)));
    if (selected_ == from) {
      selected_ = from + 1;
    } else if (selected_ && *selected_ > from) {
      ++*selected_;
    }
  }
}

// Of two entries for one login, the signed-out one goes, or else the one further up the list.
bool Orgs::drop_one_duplicate() {
  for (size_t i = 0; i < logins_.size(); ++i) {
    const auto mine = logins_[i].login();
    if (!logins_[i].session() || !mine) continue;
    for (size_t j = 0; j < logins_.size(); ++j) {
      const auto theirs = logins_[j].login();
      if (j == i || !theirs || !same_login(*mine, *theirs)) continue;
      if (j > i && logins_[j].session()) continue;
      const std::string organization = theirs->text();
      kLog.info("sign-in: logged in again as a login already listed; the older sign-in goes",
                {{"organization", organization}});
      Account gone = std::move(logins_[j]);
      logins_.erase(logins_.begin() + static_cast<std::ptrdiff_t>(j));
      gone.sign_out_local();
      const size_t kept_at = j < i ? i - 1 : i;
      if (selected_ == j) {
        selected_ = kept_at;
      } else if (selected_ && *selected_ > j) {
        --*selected_;
      }
      return true;
    }
  }
  return false;
}

void Orgs::refuse_one_over_limit(const std::vector<std::string>& listed_before) {
  if (signed_in_count() <= kMostLogins) return;
  for (size_t i = logins_.size(); i-- > 0;) {
    const auto text = key_text(logins_[i]);
    if (!logins_[i].session() || !text || std::ranges::contains(listed_before, *text)) continue;
    kLog.info("sign-in: more logins than Tavrel keeps; this one is refused", {{"organization", *text}});
    Account refused = std::move(logins_[i]);
    logins_.erase(logins_.begin() + static_cast<std::ptrdiff_t>(i));
    refused.log_out();
    selection_after_removal(i);
    notice_ = StatusLine{"Tavrel keeps 10 logins on this device. Log out of one in Logins first.", true};
    return;
  }
}

void Orgs::selection_after_removal(size_t removed) {
  if (!selected_) return;
  if (*selected_ == removed) {
    selected_ = logins_.empty() ? std::nullopt : std::optional(std::min(removed, logins_.size() - 1));
  } else if (*selected_ > removed) {
    --*selected_;
  }
}

std::optional<Duration> Orgs::next_wake(Instant now) const {
  std::optional<Duration> soonest;
  const auto consider = [&](Instant at) {
    const Duration wait = at > now ? at - now : Duration::zero();
    if (!soonest || wait < *soonest) soonest = wait;
  };
  for (const Account& account : logins_) {
    if (!account.session()) {
      if (account.resume_at()) consider(*account.resume_at());
    } else {
      consider(account.last_list() ? *account.last_list() + account.timings().list_interval : now);
    }
  }
  return soonest;
}

bool Orgs::busy() const {
  return std::ranges::any_of(logins_, [](const Account& account) { return account.busy(); });
}

std::vector<std::string> Orgs::order_keys() const {
  std::vector<std::string> keys;
  for (const Account& account : logins_) {
    if (auto text = key_text(account)) keys.push_back(*std::move(text));
  }
  return keys;
}

std::optional<std::vector<std::string>> Orgs::take_order_change() {
  std::vector<std::string> keys = order_keys();
  if (saved_order_ == keys) return std::nullopt;
  saved_order_ = keys;
  return keys;
}

std::optional<std::optional<std::string>> Orgs::take_selection_change() {
  std::optional<std::string> key = selected_key();
  if (saved_selection_ == key) return std::nullopt;
  saved_selection_ = key;
  return key;
}

size_t Orgs::blank_or_new() {
  const auto blank = std::ranges::find_if(logins_, [](const Account& account) { return account.is_blank(); });
  if (blank != logins_.end()) return static_cast<size_t>(blank - logins_.begin());
  append(fresh());
  return logins_.size() - 1;
}

size_t Orgs::sign_in_to(std::string_view typed_address) {
  const size_t at = blank_or_new();
  Account& account = logins_[at];
  if (!account.attempt_code()) {
    auto origin = portal::portal_origin(typed_address);
    if (origin) {
      account.start_browser_sign_in(*origin, std::nullopt);
    } else {
      account.set_status(StatusLine{origin.error().chain(), true});
    }
  }
  selected_ = at;
  return at;
}

void Orgs::login_for(std::string_view portal_address, ConnectRequest request) {
  const std::string tenant = request.entry ? request.entry->tenant : "";
  const std::string hint = request.entry ? request.entry->login_hint : "";
  auto origin = portal::portal_origin(portal_address);
  const std::string wanted = origin ? *origin : std::string(portal_address);
  const auto matches = [&](const Account& account) {
    const auto login = account.login();
    if (!login) return false;
    return login->portal == wanted && (tenant.empty() || tenant == login->tenant) &&
           (hint.empty() || login->subject.empty() || hint == login->subject);
  };
  const auto signing_in_there = [&](const Account& account) {
    const auto attempt = account.attempt_origin();
    return attempt && !attempt->empty() && portal_host(*attempt) == portal_host(wanted);
  };
  std::optional<size_t> chosen;
  const auto first = [&](auto&& test) {
    for (size_t i = 0; !chosen && i < logins_.size(); ++i) {
      if (test(logins_[i])) chosen = i;
    }
  };
  first([&](const Account& account) { return matches(account) && account.session(); });
  first(matches);
  first(signing_in_there);
  const size_t at = chosen ? *chosen : blank_or_new();
  logins_[at].connect(portal_address, std::move(request));
}

void Orgs::move_login(size_t position, bool up) {
  if (up ? position == 0 : position + 1 >= logins_.size()) return;
  if (position >= logins_.size()) return;
  const size_t other = up ? position - 1 : position + 1;
  std::swap(logins_[position], logins_[other]);
  if (selected_ == position) {
    selected_ = other;
  } else if (selected_ == other) {
    selected_ = position;
  }
}

std::optional<StatusLine> Orgs::remove_login(size_t position) {
  if (position >= logins_.size()) return std::nullopt;
  Account removed = std::move(logins_[position]);
  logins_.erase(logins_.begin() + static_cast<std::ptrdiff_t>(position));
  if (removed.session()) {
    removed.log_out();
  } else {
    removed.forget_kept();
  }
  selection_after_removal(position);
  return removed.status();
}

void Orgs::refresh_soon(Duration delay, Instant now) {
  for (Account& account : logins_) {
    const Duration interval = account.timings().list_interval;
    const Duration back = delay > interval ? Duration::zero() : interval - delay;
    const Instant soon = now - back;  // steady time starts far enough back for half a minute
    account.set_last_list(account.last_list() ? std::min(*account.last_list(), soon) : soon);
  }
}

void Orgs::on_close() {
  for (Account& account : logins_) account.on_close();
}

std::optional<std::string> Orgs::selected_key() const {
  if (!selected_ || *selected_ >= logins_.size()) return std::nullopt;
  return key_text(logins_[*selected_]);
}

size_t Orgs::signed_in_count() const {
  return static_cast<size_t>(
      std::ranges::count_if(logins_, [](const Account& account) { return account.login().has_value(); }));
}

bool Orgs::same_organisation(size_t a, size_t b) const {
  const auto one = logins_[a].login();
  const auto two = logins_[b].login();
  return a != b && one && two && one->portal == two->portal && one->tenant == two->tenant;
}

std::optional<std::string> Orgs::login_label(size_t position) const {
  if (position >= logins_.size()) return std::nullopt;
  const auto login = logins_[position].login();
  if (!login) return std::nullopt;
  bool shared = false;
  for (size_t i = 0; i < logins_.size(); ++i) shared = shared || same_organisation(position, i);
  if (login->subject.empty() || !shared) return login->tenant;
  return std::format("{} ({})", login->tenant, login->subject);
}

size_t Orgs::colour_index(size_t position, size_t colours) const {
  if (position >= logins_.size()) return 0;
  const auto login = logins_[position].login();
  if (!login) return 0;
  std::vector<std::string> subjects;
  for (size_t i = 0; i < logins_.size(); ++i) {
    if (same_organisation(position, i)) subjects.push_back(logins_[i].login()->subject);
  }
  return colour_slot(*login, subjects, colours);
}

}  // namespace tavrel::account
