#include "desktop/account/account.hpp"

#include <format>
#include <thread>

#include "common/base/log.hpp"
#include "common/base/text.hpp"
#include "desktop/portal/portal_origin.hpp"

namespace tavrel::account {
namespace {

constexpr log::Target kLog{"tavrel::account"};

using portal::Session;

bool is_kept(const Session& session) { return session.refresh_token && session.device_key; }

LoginKey key_of(const Session& session) { return {session.portal, session.tenant, session.subject}; }

bool is_other_login(const Session& session, const LoginKey& expected) {
  return session.portal != expected.portal || session.tenant != expected.tenant ||
         (!session.subject.empty() && !expected.subject.empty() && session.subject != expected.subject);
}

}  // namespace

std::string portal_host(std::string_view portal) {
  while (strip_prefix(portal, "https://")) {
  }
  return std::string(portal);
}

std::string LoginKey::text() const {
  return subject.empty() ? std::format("{} {}", portal, tenant) : std::format("{} {} {}", portal, tenant, subject);
}

std::optional<std::string> remaining_text(std::optional<UnixMs> end_unix_ms, UnixMs now_unix_ms) {
  if (!end_unix_ms) return std::nullopt;
  const uint64_t left = end_unix_ms->ms_since(now_unix_ms);
  const uint64_t minutes = (left / 60'000) % 60;
  if (left >= 3'600'000) {
    const uint64_t hours = left / 3'600'000;
    return minutes ? std::format("{} h {} min", hours, minutes) : std::format("{} h", hours);
  }
  return minutes ? std::format("{} min", minutes) : "less than a minute";
}

Account::Account(std::shared_ptr<Portal> portal, std::shared_ptr<const SignInClock> clock)
    : portal_(std::move(portal)), clock_(std::move(clock)) {}

Account Account::from_kept(std::shared_ptr<Portal> portal, std::shared_ptr<const SignInClock> clock,
                           portal::KeptSignIn kept) {
  Account account(std::move(portal), std::move(clock));
  account.identity_ = LoginKey{kept.portal, kept.tenant, kept.subject};
  account.host_ = portal_host(kept.portal);
  account.kept_ = std::move(kept);
  return account;
}

Account Account::with_identity(std::shared_ptr<Portal> portal, std::shared_ptr<const SignInClock> clock,
                               LoginKey identity) {
  Account account(std::move(portal), std::move(clock));
  account.host_ = portal_host(identity.portal);
  account.identity_ = std::move(identity);
  return account;
}

Account Account::from_session(std::shared_ptr<Portal> portal, std::shared_ptr<const SignInClock> clock, Session session,
                              Instant now) {
  Account account(std::move(portal), std::move(clock));
  account.host_ = portal_host(session.portal);
  account.adopt_session(std::move(session), now);
  return account;
}

std::optional<LoginKey> Account::login() const {
  if (session_) return key_of(*session_);
  return identity_;
}

bool Account::busy() const { return attempt_ || desktops_rx_ || kept_rx_ || connecting_; }

bool Account::is_blank() const { return !identity_ && !busy() && notices_.empty(); }

std::optional<std::string> Account::attempt_code() const {
  return attempt_ ? std::optional(attempt_->code) : std::nullopt;
}

std::optional<std::string> Account::attempt_origin() const {
  return attempt_ ? std::optional(attempt_->origin) : std::nullopt;
}

void Account::sign_in_again() {
  if (attempt_) return;
  const auto login = this->login();
  auto origin = portal::portal_origin(login ? login->portal : host_);
  if (!origin) {
    status_ = StatusLine{origin.error().chain(), true};
    return;
  }
  start_browser_sign_in(*origin, login);
}

CancelFlag Account::start_browser_sign_in(const std::string& origin, std::optional<LoginKey> expected) {
  std::optional<std::string> hint;
  if (expected && !expected->subject.empty()) hint = expected->subject;
  expected_ = std::move(expected);
  host_ = portal_host(origin);
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  const portal::Pkce pkce = portal::Pkce::create();
  const std::string code = portal::confirmation_code(pkce.challenge);
  status_ = StatusLine{std::format("Your browser opened at the portal. Sign in there, and press Allow only if the page "
                                   "shows {}. Then come back here.",
                                   code),
                       false};
  resume_at_.reset();
  auto result = start_worker<Result<Session>>(
      [portal = portal_, origin, pkce, cancel, keep = keep_between_runs_, hint]() -> Result<Session> {
        auto session = portal->sign_in(origin, pkce, cancel, keep, hint);
        if (session) portal->keep(*session);
        return session;
      });
  attempt_ = Attempt{std::move(result), code, origin, cancel};
  return cancel;
}

void Account::resume_kept() {
  resume_at_.reset();
  if (session_ || attempt_ || kept_rx_) return;
  const std::optional<portal::KeptSignIn> kept = kept_ ? kept_ : portal_->kept_sign_in();
  if (!kept) return;
  if (!keep_between_runs_) {
    kept_.reset();
    kLog.info("sign-in: keeping it between runs is turned off here; the kept one is removed",
              {{"portal", kept->portal}});
    portal_->forget_device_key(kept->device_key);
    return;
  }
  host_ = portal_host(kept->portal);
  if (kept->sign_in_ends_at_unix_ms && now_unix_ms() >= *kept->sign_in_ends_at_unix_ms) {
    kLog.info("sign-in: the kept sign-in reached its end while Tavrel was closed", {{"portal", kept->portal}});
    kept_.reset();
    portal_->forget_device_key(kept->device_key);
    status_ = StatusLine{
        std::format("Your sign-in to {} has reached the time the portal allows. Sign in again.", host_), false};
    return;
  }
  status_.reset();
  // Keeping is decided when the session arrives, where a change of the person's mind meanwhile is seen.
  kept_rx_ = start_worker<KeptResult>([portal = portal_, kept = *kept]() -> KeptResult {
    auto session = portal->refresh(kept);
    if (session) {
      portal->keep(*session);
      return *std::move(session);
    }
    if (session.error().kind == portal::SignInEnd::Kind::Other) return Unreachable{session.error().other, kept.portal};
    kLog.info("sign-in: the portal will not go on with the kept sign-in", {{"portal", kept.portal}});
    portal->forget_device_key(kept.device_key);
    return KeptEnded{kept.portal};
  });
}

void Account::tick(Instant now) {
  if (resume_at_ && now >= *resume_at_ && !session_ && !attempt_) resume_kept();
  if (!session_ || attempt_) return;
  if (last_list_ && now - *last_list_ < timings_.list_interval) return;
  refresh_desktops(true, now);
}

std::vector<AccountEvent> Account::poll_sign_in(Instant now) {
  poll_attempt(now);
  poll_kept(now);
  poll_keeper();
  poll_desktops();
  std::vector<AccountEvent> connected;
  poll_connect(connected);
  std::vector<AccountEvent> events = std::exchange(notices_, {});
  std::ranges::move(connected, std::back_inserter(events));
  return events;
}

void Account::poll_attempt(Instant now) {
  if (!attempt_) return;
  auto polled = attempt_->result.poll();
  if (!polled) return;
  attempt_.reset();
  const auto fail_with = [&](const std::string& text) {
    take_pending_connect(text);
    status_ = StatusLine{text, true};
  };
  if (std::holds_alternative<WorkerGone>(*polled)) return fail_with("Signing in stopped without an answer. Try again.");
  auto& result = std::get<Result<Session>>(*polled);
  if (!result) return fail_with(result.error().chain());

  Session session = unless_kept_here(*std::move(result));
  const auto expected = std::exchange(expected_, std::nullopt);
  if (expected && is_other_login(session, *expected)) {
    fail_with(std::format("You logged in as {}; {} is still logged out.", session.subject,
                          expected->subject.empty() ? expected->tenant : expected->subject));
    kLog.info("sign-in: came back as another login; it gets an entry of its own", {{"subject", session.subject}});
    other_login_ = std::move(session);
    return;
  }
  adopt_session(std::move(session), now);
  go_on_with_pending();
}

void Account::poll_kept(Instant now) {
  if (!kept_rx_) return;
  auto polled = kept_rx_->poll();
  if (!polled) return;
  kept_rx_.reset();
  auto* result = std::get_if<KeptResult>(&*polled);
  if (!result) return;
  const bool free = !session_ && !attempt_;
  if (auto* ended = std::get_if<KeptEnded>(result)) {
    kept_.reset();
    if (free)
      status_ =
          StatusLine{std::format("Your sign-in to {} has ended. Sign in again.", portal_host(ended->portal)), true};
    return;
  }
  if (!free) return;
  if (auto* unreachable = std::get_if<Unreachable>(result)) {
    kLog.warn("sign-in: could not reach the portal to go on with the kept sign-in",
              {{"portal", unreachable->portal}, {"why", unreachable->why}});
    status_ = StatusLine{std::format("Tavrel could not reach {} to go on with your sign-in. It will try again. ({})",
                                     portal_host(unreachable->portal), unreachable->why),
                         true};
    resume_at_ = now + timings_.resume_retry;
    return;
  }
  Session session = unless_kept_here(std::get<Session>(std::move(*result)));
  kLog.info("sign-in: went on with the kept sign-in", {{"portal", session.portal}, {"tenant", session.tenant}});
  adopt_session(std::move(session), now);
}

void Account::poll_keeper() {
  while (keeper_) {
    auto event = keeper_->next();
    if (!event) return;
    if (auto* renewed = std::get_if<Renewed>(&*event)) {
      on_renewed(std::move(renewed->session));
      continue;
    }
    const auto& ended = std::get<KeeperEnded>(*event);
    // A sign-in that ran out can still go on at the next start when it was kept; any other is over.
    if (session_ && (ended.by_portal || !is_kept(*session_))) portal_->forget_device_key(session_->device_key);
    status_ = StatusLine{ended.text, true};
    clear_session();  // the events still waiting go with the keeper
  }
}

void Account::on_renewed(Session renewed) {
  if (!session_ || renewed.portal != session_->portal) return;
  if (!keep_between_runs_) renewed = renewed.without_refresh_token();
  if (is_kept(*session_) && !is_kept(renewed)) {
    // The device key still proves this session's requests: only the stored sign-in goes.
    kLog.info("sign-in: the portal no longer lets Tavrel keep it; removed", {{"portal", session_->portal}});
    portal_->remove_kept(session_->device_key);
  } else if (keep_between_runs_ && is_kept(renewed) &&
             (renewed.refresh_token != session_->refresh_token || renewed.device_key != session_->device_key)) {
    // The portal turned its refresh token over: the stored one would be refused at the next start.
    portal_->keep(renewed);
  }
  session_ = std::move(renewed);
}

Session Account::unless_kept_here(Session session) {
  if (keep_between_runs_ || !is_kept(session)) return session;
  // Keeping was turned off while the session was on its way; what its worker stored goes.
  portal_->remove_kept(session.device_key);
  return session.without_refresh_token();
}

void Account::adopt_session(Session session, Instant now) {
  status_ = StatusLine{std::format("Logged in to {} as {}.", session.portal, session.subject), false};
  clear_session();
  start_keeper(session);
  identity_ = key_of(session);
  kept_.reset();
  session_ = std::move(session);
  refresh_desktops(false, now);
}

void Account::clear_session() {
  session_.reset();
  keeper_.reset();
  desktops_.reset();
  desktops_rx_.reset();
  last_list_.reset();
  list_error_.reset();
}

void Account::start_keeper(const Session& session) {
  keeper_.reset();
  keeper_ = Keeper::start(portal_, session, timings_.keeper, clock_, wake_);
}

void Account::end_locally(const portal::SignInEnd&) {
  if (session_) portal_->forget_device_key(session_->device_key);
  clear_session();
}

void Account::set_keep_between_runs(bool on) {
  if (on == keep_between_runs_) return;
  keep_between_runs_ = on;
  if (on) return;
  resume_at_.reset();
  if (session_ && is_kept(*session_)) {
    kLog.info("sign-in: keeping it between runs was turned off; removed", {{"portal", session_->portal}});
    portal_->remove_kept(session_->device_key);
    session_ = session_->without_refresh_token();
    start_keeper(*session_);
  } else if (!session_) {
    const auto kept = kept_ ? std::exchange(kept_, std::nullopt) : portal_->kept_sign_in();
    if (kept) portal_->forget_device_key(kept->device_key);
  }
}

void Account::log_out() {
  const std::optional<Session> ended = session_;
  if (ended) {
    identity_ = key_of(*ended);
    portal_->remove_kept(ended->device_key);
  }
  resume_at_.reset();
  clear_session();
  connecting_.reset();
  pending_.reset();
  if (!ended) {
    status_.reset();
    return;
  }
  start_errand([portal = portal_, session = *ended] {
    portal->end_session(session, EndReason::SignedOut);
    portal->forget_device_key(session.device_key);
  });
  status_ = StatusLine{std::format("Tavrel is signed out of {}. Your browser is still signed in there; sign out on "
                                   "the portal to end that too.",
                                   ended->portal),
                       false};
}

void Account::sign_out_local() {
  if (session_) {
    const Session ended = *session_;
    clear_session();
    // Nothing else uses this sign-in's key: the newer one made its own.
    if (!is_kept(ended)) {
      start_errand([portal = portal_, session = ended] {
        portal->end_session(session, EndReason::SignedOut);
        portal->forget_device_key(session.device_key);
      });
    }
  }
  if (attempt_) attempt_->cancel->store(true);
}

void Account::on_close() {
  // Its worker would otherwise wait for the browser for minutes, past the program's own end.
  if (attempt_) attempt_->cancel->store(true);
  if (!session_) return;
  const Session ended = *session_;
  clear_session();
  if (is_kept(ended)) {
    kLog.info("sign-in: Tavrel is closing; the sign-in is kept for next time", {{"portal", ended.portal}});
    return;
  }
  auto done = start_worker<bool>([portal = portal_, session = ended] {
    portal->end_session(session, EndReason::Closing);
    return true;
  });
  const Instant give_up = Clock::now() + timings_.close_wait;
  while (!done.poll() && Clock::now() < give_up) std::this_thread::sleep_for(5ms);
  portal_->forget_device_key(ended.device_key);
}

void Account::forget_kept() {
  resume_at_.reset();
  kept_rx_.reset();
  if (kept_) portal_->forget_device_key(std::exchange(kept_, std::nullopt)->device_key);
}

}  // namespace tavrel::account
