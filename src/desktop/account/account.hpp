#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/base/time.hpp"
#include "common/settings/settings.hpp"
#include "desktop/account/keeper.hpp"
#include "desktop/account/portal.hpp"
#include "desktop/account/sign_in_clock.hpp"
#include "desktop/account/worker.hpp"
#include "desktop/portal/answers.hpp"
#include "desktop/portal/records.hpp"
#include "desktop/portal/session.hpp"

// One login's sign-in: its live session, a kept sign-in read at start-up, a browser sign-in under way, the desktop
// list, a connect, the status line and the notices for saved entries. A plain object of the window's thread, which
// calls it once a frame; every portal call runs on a worker of its own, and the keeper renews the live session.
namespace tavrel::account {

// Who a login is. Its text form, "portal tenant[ subject]", is what the settings keep.
struct LoginKey {
  std::string portal;  // canonical https origin
  std::string tenant;
  std::string subject;

  std::string text() const;
  bool operator==(const LoginKey&) const = default;
};

struct Timings {
  KeeperTimings keeper;
  Duration list_interval = 30s;  // between background fetches of the desktop list
  Duration close_wait = 2s;      // for the sign-out of a sign-in that is not kept
  Duration resume_retry = 30s;   // after a portal that could not be reached for a kept sign-in
};

// One press of Connect.
struct ConnectRequest {
  struct Entry {
    std::string key;         // the saved entry that notices go beside
    std::string tenant;      // empty: any tenant
    std::string login_hint;  // empty: any person
    bool operator==(const Entry&) const = default;
  };

  std::string desktop;  // the id that the portal's connect takes
  std::string name;     // for notices
  std::optional<Entry> entry;

  static ConnectRequest for_desktop(std::string desktop, std::string name);
  static ConnectRequest for_entry(const settings::Connection& saved);
  ConnectRequest with_login_hint(std::string_view hint) const;
  bool operator==(const ConnectRequest&) const = default;
};

struct Connected {
  portal::ConnectOutcome outcome;
  ConnectRequest request;
  std::string subject;  // of the session that connected
};
struct Notice {
  std::string key;  // a saved entry's
  std::string message;
  bool is_error = false;
  bool operator==(const Notice&) const = default;
};
using AccountEvent = std::variant<Connected, Notice>;

struct StatusLine {
  std::string text;
  bool is_error = false;
  bool operator==(const StatusLine&) const = default;
};

// Time left until a sign-in's end: "1 h 5 min", "3 min", "less than a minute".
std::optional<std::string> remaining_text(std::optional<UnixMs> end_unix_ms, UnixMs now_unix_ms);

// Why a saved entry is not for this session's login, or none.
std::optional<std::string> entry_login_mismatch(const ConnectRequest::Entry& entry, const portal::Session& session);

class Account {
 public:
  Account(std::shared_ptr<Portal> portal, std::shared_ptr<const SignInClock> clock);
  static Account from_kept(std::shared_ptr<Portal> portal, std::shared_ptr<const SignInClock> clock,
                           portal::KeptSignIn kept);
  static Account with_identity(std::shared_ptr<Portal> portal, std::shared_ptr<const SignInClock> clock,
                               LoginKey identity);
  static Account from_session(std::shared_ptr<Portal> portal, std::shared_ptr<const SignInClock> clock,
                              portal::Session session, Instant now);

  Account(Account&&) noexcept = default;
  Account& operator=(Account&&) noexcept = default;

  // Once a frame: resumes a kept sign-in when its retry is due, and refreshes the desktop list now and then.
  void tick(Instant now);
  // Once a frame: applies what workers and the keeper reported. Waiting notices first, then connects.
  std::vector<AccountEvent> poll_sign_in(Instant now);

  void refresh_desktops(bool in_background, Instant now);
  void start_connect(ConnectRequest request);
  // Connect on a saved entry (with its portal address) or on a listed desktop; signs in first when it must.
  void connect(std::string_view portal_address, ConnectRequest request);
  void take_pending_connect(std::string_view text);
  void push_notice(std::string key, std::string message, bool is_error);

  void sign_in_again();
  CancelFlag start_browser_sign_in(const std::string& origin, std::optional<LoginKey> expected);
  // The person gave up on the browser sign-in under way: its worker stops and reports the cancel.
  void cancel_sign_in() {
    if (attempt_) attempt_->cancel->store(true);
  }
  void resume_kept();
  void set_keep_between_runs(bool on);
  void log_out();
  // A newer sign-in of the same login replaces this account.
  void sign_out_local();
  // The window is closing: a sign-in that is not kept is ended at the portal, waiting at most the close wait.
  void on_close();
  // The person removed the login: what was kept of it goes too, so that it does not come back at the next start.
  void forget_kept();

  void set_wake(Wake wake) { wake_ = std::move(wake); }
  void set_status(StatusLine status) { status_ = std::move(status); }
  void clear_status() { status_.reset(); }
  std::optional<LoginKey> login() const;
  std::optional<portal::Session> take_other_login() { return std::exchange(other_login_, std::nullopt); }
  // Whether a worker's answer is awaited, so that the window should look again soon.
  bool busy() const;
  // The kept sign-in is being taken up again at the portal; false while it only waits to try again.
  bool resuming() const { return kept_rx_.has_value(); }

  const std::optional<portal::Session>& session() const { return session_; }
  const std::optional<portal::KeptSignIn>& kept() const { return kept_; }
  const std::optional<StatusLine>& status() const { return status_; }
  const std::optional<std::vector<portal::Desktop>>& desktops() const { return desktops_; }
  // The listed desktop whose connect is under way, while the portal has not answered it.
  std::optional<std::string> connecting_desktop() const {
    return connecting_ ? std::optional(connecting_->request.desktop) : std::nullopt;
  }
  const std::optional<std::string>& list_error() const { return list_error_; }
  const std::string& host() const { return host_; }
  // The confirmation code of the browser sign-in under way.
  std::optional<std::string> attempt_code() const;
  std::optional<std::string> attempt_origin() const;
  bool keep_between_runs() const { return keep_between_runs_; }
  const std::optional<LoginKey>& identity() const { return identity_; }
  const Timings& timings() const { return timings_; }
  std::optional<Instant> last_list() const { return last_list_; }
  void set_last_list(Instant at) { last_list_ = at; }
  std::optional<Instant> resume_at() const { return resume_at_; }
  // Nothing runs and nothing waits: an entry that a new sign-in may take.
  bool is_blank() const;

 private:
  struct Attempt {
    WorkerResult<Result<portal::Session>> result;
    std::string code;
    std::string origin;
    CancelFlag cancel;
  };
  struct KeptEnded {
    std::string portal;
  };
  struct Unreachable {
    std::string why;
    std::string portal;
  };
  using KeptResult = std::variant<portal::Session, KeptEnded, Unreachable>;
  struct Connecting {
    ConnectRequest request;
    WorkerResult<portal::Ended<portal::ConnectOutcome>> result;
  };
  struct Pending {
    ConnectRequest request;
    std::string origin;
  };

  UnixMs now_unix_ms() const { return clock_->unix_ms(); }
  void adopt_session(portal::Session session, Instant now);
  void clear_session();
  void start_keeper(const portal::Session& session);
  portal::Session unless_kept_here(portal::Session session);
  void end_locally(const portal::SignInEnd& end);

  void poll_attempt(Instant now);
  void poll_kept(Instant now);
  void poll_keeper();
  void on_renewed(portal::Session renewed);
  void poll_desktops();
  void poll_connect(std::vector<AccountEvent>& connected);
  void report_connect_end(const ConnectRequest& request, const portal::SignInEnd& end);
  void go_on_with_pending();
  void ask_for(const ConnectRequest& request, std::string_view origin);
  void queue_pending(ConnectRequest request, std::string origin);

  std::optional<portal::Session> session_;
  std::optional<portal::KeptSignIn> kept_;
  std::optional<portal::Session> other_login_;
  std::optional<Attempt> attempt_;
  std::optional<WorkerResult<portal::Ended<std::vector<portal::Desktop>>>> desktops_rx_;
  std::optional<Keeper> keeper_;
  std::optional<WorkerResult<KeptResult>> kept_rx_;
  std::optional<Connecting> connecting_;
  std::string host_;
  std::vector<AccountEvent> notices_;
  std::optional<std::vector<portal::Desktop>> desktops_;
  std::optional<Pending> pending_;
  std::optional<StatusLine> status_;
  // The status that the last failed list left, which the next list that comes takes away again.
  std::optional<StatusLine> list_trouble_;
  std::optional<std::string> list_error_;
  std::optional<LoginKey> identity_;
  std::optional<LoginKey> expected_;
  Timings timings_;
  std::optional<Instant> last_list_;
  std::optional<Instant> resume_at_;
  std::shared_ptr<Portal> portal_;
  std::shared_ptr<const SignInClock> clock_;
  Wake wake_ = [] {};
  bool list_in_background_ = false;
  bool keep_between_runs_ = true;
};

}  // namespace tavrel::account
