#pragma once

#include <condition_variable>
#include <deque>
#include <format>
#include <mutex>

#include "desktop/account/account.hpp"
#include "desktop/account/portal.hpp"
#include "desktop/account/sign_in_clock.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::portal {

inline void PrintTo(const KeptSignIn& kept, std::ostream* out) { *out << write_kept(kept); }
inline void PrintTo(const Session& session, std::ostream* out) {
  *out << session.portal << ' ' << session.tenant << ' ' << session.subject;
}

}  // namespace tavrel::portal

namespace tavrel::account::test {

using namespace tavrel::test;
using portal::Ended;
using portal::KeptSignIn;
using portal::Session;
using portal::SignInEnd;

inline constexpr UnixMs kStart(1'800'000'000'000);

// A wall clock that moves only when the test moves it. With `moves_on_pause` a pause moves it instead, so that a
// keeper's loop runs through its waits at once; otherwise a pause lasts until the clock has been moved past it.
class ManualClock final : public SignInClock {
 public:
  explicit ManualClock(bool moves_on_pause = false) : moves_on_pause_(moves_on_pause) {}

  UnixMs unix_ms() const override {
    const std::scoped_lock lock(mutex_);
    return now_;
  }

  bool pause(std::stop_token stop, Duration span) const override {
    std::unique_lock lock(mutex_);
    pauses_.push_back(span);
    const UnixMs until = now_.plus_ms(static_cast<uint64_t>(whole_ms(span)));
    if (moves_on_pause_) {
      now_ = until;
      return stop.stop_requested();
    }
    moved_.wait(lock, stop, [&] { return now_ >= until; });
    return stop.stop_requested();
  }

  void advance(Duration span) {
    {
      const std::scoped_lock lock(mutex_);
      now_ = now_.plus_ms(static_cast<uint64_t>(whole_ms(span)));
    }
    moved_.notify_all();
  }

  std::vector<Duration> pauses() const {
    const std::scoped_lock lock(mutex_);
    return pauses_;
  }

 private:
  bool moves_on_pause_;
  mutable std::mutex mutex_;
  mutable std::condition_variable_any moved_;
  mutable UnixMs now_ = kStart;
  mutable std::vector<Duration> pauses_;
};

// A portal that answers from a script, one answer per call in order, and writes down every call. The answers of
// calls that the script does not name: sign-in and refresh fail, hosts lists nothing, renew cannot reach the portal.
class ScriptedPortal final : public Portal {
 public:
  Result<Session> sign_in(const std::string& origin, const portal::Pkce&, CancelFlag, bool keep,
                          const std::optional<std::string>& hint) override {
    note(std::format("sign_in {} keep={} hint={}", origin, keep, hint.value_or("")));
    return next(sign_ins, Result<Session>(fail("The browser did not come back in time. Sign in again.")));
  }
  Ended<std::vector<portal::Desktop>> hosts(const Session&) override {
    note("hosts");
    return next(host_lists, Ended<std::vector<portal::Desktop>>(std::vector<portal::Desktop>{}));
  }
  Ended<portal::ConnectOutcome> connect(const Session&, std::string_view desktop) override {
    note(std::format("connect {}", desktop));
    return next(connects, Ended<portal::ConnectOutcome>(portal::TicketLink{"tavrel://connect/e30"}));
  }
  Ended<Session> renew(const Session&) override {
    note(clock ? std::format("renew {}", clock->unix_ms().ms_since(kStart)) : "renew");
    return next(renewals, Ended<Session>(std::unexpected(SignInEnd::because("Could not reach portal.test: down"))));
  }
  void end_session(const Session& session, EndReason reason) override {
    note(std::format("end_session {} {}", session.subject, static_cast<int>(reason)));
    std::unique_lock lock(mutex_);
    released_.wait_for(lock, 10s, [&] { return !hold_end_session; });
  }
  std::optional<KeptSignIn> kept_sign_in() override { return std::nullopt; }
  Ended<Session> refresh(const KeptSignIn& kept) override {
    note(std::format("refresh {}", kept.subject));
    return next(refreshes, Ended<Session>(std::unexpected(SignInEnd::because("Could not reach portal.test: down"))));
  }
  void keep(const Session& session) override {
    note(std::format("keep {} {}", session.subject, session.refresh_token.value_or("-")));
  }
  void forget_device_key(const std::optional<std::string>& key) override {
    note(std::format("forget {}", key.value_or("-")));
  }
  void remove_kept(const std::optional<std::string>& key) override {
    note(std::format("remove_kept {}", key.value_or("-")));
  }

  // The calls so far, leaving none.
  std::vector<std::string> take_calls() {
    const std::scoped_lock lock(mutex_);
    return std::exchange(calls_, {});
  }
  bool called(std::string_view call) {
    const std::scoped_lock lock(mutex_);
    return std::ranges::contains(calls_, call);
  }
  void release_end_session() {
    {
      const std::scoped_lock lock(mutex_);
      hold_end_session = false;
    }
    released_.notify_all();
  }

  std::deque<Result<Session>> sign_ins;
  std::deque<Ended<std::vector<portal::Desktop>>> host_lists;
  std::deque<Ended<portal::ConnectOutcome>> connects;
  std::deque<Ended<Session>> renewals;
  std::deque<Ended<Session>> refreshes;
  bool hold_end_session = false;
  const SignInClock* clock = nullptr;  // stamps each renewal with the time since the start

 private:
  void note(std::string call) {
    const std::scoped_lock lock(mutex_);
    calls_.push_back(std::move(call));
  }
  template <class T>
  T next(std::deque<T>& script, T otherwise) {
    const std::scoped_lock lock(mutex_);
    if (script.empty()) return otherwise;
    T answer = std::move(script.front());
    script.pop_front();
    return answer;
  }

  std::mutex mutex_;
  std::condition_variable released_;
  std::vector<std::string> calls_;
};

inline Session session_of(std::string subject, std::optional<std::string> refresh = "refresh-1",
                          std::string key = "mem:7", std::string tenant = "acme") {
  return {.portal = "https://portal.test",
          .access_token = "access",
          .tenant = std::move(tenant),
          .subject = std::move(subject),
          .refresh_token = std::move(refresh),
          .device_key = std::move(key),
          .obtained_at_unix_ms = kStart,
          .expires_at_unix_ms = kStart.plus_ms(3'600'000),
          .sign_in_ends_at_unix_ms = std::nullopt};
}

// Polls until `done` holds, for at most five seconds, gathering the events.
template <class Done>
std::vector<AccountEvent> poll_until(Account& account, Done done, Instant now = Clock::now()) {
  std::vector<AccountEvent> events;
  for (const Instant give_up = Clock::now() + 5s; Clock::now() < give_up;) {
    std::ranges::move(account.poll_sign_in(now), std::back_inserter(events));
    if (done()) break;
    std::this_thread::sleep_for(1ms);
  }
  return events;
}

inline std::vector<Notice> notices_in(const std::vector<AccountEvent>& events) {
  std::vector<Notice> notices;
  for (const auto& event : events) {
    if (const auto* notice = std::get_if<Notice>(&event)) notices.push_back(*notice);
  }
  return notices;
}

}  // namespace tavrel::account::test
