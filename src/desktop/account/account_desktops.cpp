// The desktop list and connects of an account: the other half of its work in the window's frame.
#include <format>

#include "common/base/text.hpp"
#include "desktop/account/account.hpp"
#include "desktop/portal/portal_origin.hpp"

namespace tavrel::account {
namespace {

using portal::SignInEnd;

constexpr std::string_view kConnectGone = "Connect stopped without an answer. Try again.";

}  // namespace

ConnectRequest ConnectRequest::for_desktop(std::string desktop, std::string name) {
  return {std::move(desktop), std::move(name), std::nullopt};
}

ConnectRequest ConnectRequest::for_entry(const settings::Connection& saved) {
  return {std::string(trim(saved.desktop)), saved.name, Entry{saved.id, std::string(trim(saved.tenant)), {}}};
}

ConnectRequest ConnectRequest::with_login_hint(std::string_view hint) const {
  ConnectRequest changed = *this;
  if (changed.entry) changed.entry->login_hint = trim(hint);
  return changed;
}

std::optional<std::string> entry_login_mismatch(const ConnectRequest::Entry& entry, const portal::Session& session) {
  if (!entry.tenant.empty() && entry.tenant != session.tenant) {
    return std::format(
        "This entry is in {}, and the login at {} is for {}. Add {} with Add a login, logging in as someone in it, "
        "then connect again.",
        entry.tenant, portal_host(session.portal), session.tenant, entry.tenant);
  }
  if (!entry.login_hint.empty() && entry.login_hint != session.subject) {
    return std::format(
        "This entry is {}'s, and you are logged in as {}. Log in as {} with Add a login, then connect again.",
        entry.login_hint, session.subject, entry.login_hint);
  }
  return std::nullopt;
}

void Account::push_notice(std::string key, std::string message, bool is_error) {
  notices_.emplace_back(Notice{std::move(key), std::move(message), is_error});
}

void Account::refresh_desktops(bool in_background, Instant now) {
  if (desktops_rx_ || !session_) return;
  last_list_ = now;
  list_in_background_ = in_background;
  desktops_rx_.emplace(start_worker<portal::Ended<std::vector<portal::Desktop>>>(
      [portal = portal_, session = *session_] { return portal->hosts(session); }));
}

void Account::start_connect(ConnectRequest request) {
  if (connecting_ || !session_) return;
  if (!request.entry) status_.reset();
  auto result = start_worker<portal::Ended<portal::ConnectOutcome>>(
      [portal = portal_, session = *session_, desktop = request.desktop] { return portal->connect(session, desktop); });
  connecting_.emplace(Connecting{std::move(request), std::move(result)});
}

void Account::connect(std::string_view portal_address, ConnectRequest request) {
  if (!request.entry) return start_connect(std::move(request));
  const std::string& key = request.entry->key;
  auto origin = portal::portal_origin(portal_address);
  if (!origin) return push_notice(key, origin.error().chain(), true);
  if (connecting_) return push_notice(key, "Tavrel is connecting to another desktop. Try again in a moment.", true);
  if (session_ && session_->portal == *origin && session_->expires_at_unix_ms > now_unix_ms()) {
    return ask_for(request, *origin);
  }
  if (attempt_) {
    if (attempt_->origin == *origin) return queue_pending(std::move(request), *std::move(origin));
    return push_notice(key,
                       std::format("Tavrel is signing in to {} now. Finish or cancel that, then connect again.",
                                   portal_host(attempt_->origin)),
                       true);
  }
  // A session for another portal, or one whose access token has run out, makes way for the sign-in.
  if (session_) log_out();
  std::optional<LoginKey> expected;
  if (identity_ && identity_->portal == *origin) {
    expected = identity_;
    if (expected->subject.empty()) expected->subject = request.entry->login_hint;
  }
  start_browser_sign_in(*origin, std::move(expected));
  queue_pending(std::move(request), *std::move(origin));
}

void Account::ask_for(const ConnectRequest& request, std::string_view origin) {
  const std::string& key = request.entry->key;
  if (auto mismatch = entry_login_mismatch(*request.entry, *session_)) return push_notice(key, *mismatch, true);
  push_notice(key, std::format("Asking {} for {}...", portal_host(origin), request.name), false);
  start_connect(request);
}

void Account::queue_pending(ConnectRequest request, std::string origin) {
  if (pending_ && pending_->request.entry && pending_->request.entry->key != request.entry->key) {
    push_notice(pending_->request.entry->key,
                "Not connected. Connect was pressed on another entry while Tavrel was signing in.", true);
  }
  push_notice(request.entry->key,
              std::format("Signing in to {} first. Finish in your browser, and {} opens after.", portal_host(origin),
                          request.name),
              false);
  pending_ = Pending{std::move(request), std::move(origin)};
}

void Account::go_on_with_pending() {
  const auto pending = std::exchange(pending_, std::nullopt);
  if (pending && pending->request.entry && session_ && session_->portal == pending->origin) {
    ask_for(pending->request, pending->origin);
  }
}

void Account::take_pending_connect(std::string_view text) {
  const auto pending = std::exchange(pending_, std::nullopt);
  if (pending && pending->request.entry)
    push_notice(pending->request.entry->key, std::format("Not connected. {}", text), true);
}

void Account::poll_desktops() {
  if (!desktops_rx_) return;
  auto polled = desktops_rx_->poll();
  if (!polled) return;
  desktops_rx_.reset();
  auto* result = std::get_if<0>(&*polled);
  if (!result) return;
  if (*result) {
    desktops_ = **result;
    list_error_.reset();
    // The list's own trouble is over once a list comes; what another step said since stays.
    if (status_ && status_ == list_trouble_) status_.reset();
    list_trouble_.reset();
    return;
  }
  const SignInEnd end = result->error();
  if (end.kind != SignInEnd::Kind::Other) {
    end_locally(end);
    status_ = StatusLine{end.text(), true};
  } else if (list_in_background_ && desktops_) {
    list_error_ = end.text();  // the list already shown stays
  } else {
    status_ = StatusLine{end.text(), true};
    list_trouble_ = status_;
  }
}

void Account::poll_connect(std::vector<AccountEvent>& connected) {
  if (!connecting_) return;
  auto polled = connecting_->result.poll();
  if (!polled) return;
  const ConnectRequest request = std::move(connecting_->request);
  connecting_.reset();
  auto* result = std::get_if<0>(&*polled);
  if (!result) {
    if (request.entry) return push_notice(request.entry->key, std::string(kConnectGone), true);
    status_ = StatusLine{std::string(kConnectGone), true};
    return;
  }
  if (*result) {
    connected.emplace_back(Connected{**result, request, session_ ? session_->subject : std::string()});
    return;
  }
  const SignInEnd end = result->error();
  if (end.kind != SignInEnd::Kind::Other) end_locally(end);
  report_connect_end(request, end);
}

void Account::report_connect_end(const ConnectRequest& request, const SignInEnd& end) {
  if (!request.entry) {
    status_ = StatusLine{end.text(), true};
    return;
  }
  const bool signed_out = end.kind == SignInEnd::Kind::SignedOut;
  push_notice(request.entry->key, signed_out ? "Your sign-in had ended. Press Connect again to sign in." : end.text(),
              true);
}

}  // namespace tavrel::account
