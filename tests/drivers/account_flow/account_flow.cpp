// Drives the desktop program's logins over the live portal as its window does, without the window: every frame it
// ticks the logins and takes their events, and it prints one line for each thing that changed. No line carries a
// token, a key or a link.
//   account_flow ORIGIN COMMAND...
// It starts as the program does, going on with the sign-ins kept in Credential Manager; then it runs the commands
// in order, acting on the first login:
//   sign-in=keep|once     keeping between runs on or off, then a browser sign-in at ORIGIN
//   wait=signed-in        until the login has a session        wait=renewed      until the keeper renewed it
//   wait=error            until its status is an error         wait=desktops     until a desktop list came
//   wait=ended            until the last session seen can no longer list desktops: the portal ended it, or its
//                         device key is gone, which happens only after its sign-out was sent
//   connect=DESKTOP       connects to a listed desktop and waits for the answer
//   restart               closes as the program does and starts again
//   log-out  remove       logs out of the login; removes it from the list
//   kept                  prints how many sign-ins Credential Manager keeps
// A wait that takes longer than a minute and a half prints "timed out" and ends with exit code 1. The log goes to
// standard error at every level.
#include <condition_variable>
#include <format>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/base/log.hpp"
#include "common/base/overloaded.hpp"
#include "common/base/process.hpp"
#include "common/base/text.hpp"
#include "desktop/account/live_portal.hpp"
#include "desktop/account/orgs.hpp"
#include "desktop/account/vault.hpp"

namespace tavrel {
namespace {

constexpr Duration kLongestWait = 90s;
constexpr Duration kFrame = 50ms;

void say(const std::string& line) { write_stdout(line + "\n"); }

// Wakes the frame loop early, as the keeper and the workers wake the window.
class Waker {
 public:
  void wake() {
    const std::lock_guard lock(mutex_);
    woken_ = true;
    changed_.notify_one();
  }
  void wait(Duration most) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, most, [this] { return woken_; });
    woken_ = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool woken_ = false;
};

// What was last printed of the first login, so that each change is printed once.
struct Shown {
  std::optional<account::StatusLine> status;
  std::optional<std::string> signed_in;  // the login's key text
  std::optional<std::string> access_token;
  std::optional<size_t> desktops;
  std::optional<std::string> list_error;
};

class Flow {
 public:
  explicit Flow(std::string origin) : origin_(std::move(origin)) { start(); }

  bool run(const std::string& command);
  void close() {
    if (orgs_) orgs_->on_close();
    orgs_.reset();
  }

 private:
  void start();
  void frame();
  void show(const account::AccountEvent& event);
  void show_changes();
  bool wait_for(std::string_view what, const std::function<bool()>& done);
  account::Account* first() { return orgs_->logins().empty() ? nullptr : &orgs_->login(0); }
  bool connect(const std::string& desktop);
  bool wait_until_ended();

  std::string origin_;
  // The process's keys in memory, which every portal made here shares, as in the program.
  std::shared_ptr<portal::device_key::MemoryKeys> keys_ = std::make_shared<portal::device_key::MemoryKeys>();
  std::optional<account::Orgs> orgs_;
  std::shared_ptr<Waker> waker_ = std::make_shared<Waker>();
  Shown shown_;
  std::optional<portal::Session> last_session_;
  bool connected_ = false;
};

// As the program starts with keeping on: the kept sign-ins go on, in no saved order.
void Flow::start() {
  orgs_.emplace([keys = keys_] { return account::live_portal(keys); }, account::system_sign_in_clock());
  orgs_->set_waker([waker = waker_] { waker->wake(); });
  orgs_->restore(account::vault::load_kept_sign_ins(), {}, std::nullopt, true);
  shown_ = {};
  say(std::format("started logins={}", orgs_->logins().size()));
}

void Flow::frame() {
  const Instant now = Clock::now();
  orgs_->tick(now);
  for (const account::AccountEvent& event : orgs_->accept_login(now)) show(event);
  if (auto notice = orgs_->take_notice()) say(std::format("notice {}", notice->text));
  show_changes();
}

void Flow::show(const account::AccountEvent& event) {
  std::visit(Overloaded{
                 [&](const account::Connected& done) {
                   const bool ticket = std::holds_alternative<portal::TicketLink>(done.outcome);
                   say(std::format("connected desktop={} link={}", done.request.desktop, ticket ? "ticket" : "dcv"));
                   connected_ = true;
                 },
                 [&](const account::Notice& notice) {
                   say(std::format("{} {}: {}", notice.is_error ? "failed" : "notice", notice.key, notice.message));
                   connected_ = true;
                 },
             },
             event);
}

void Flow::show_changes() {
  const account::Account* login = first();
  const auto status = login ? login->status() : std::nullopt;
  if (status != shown_.status) {
    if (status) say(std::format("{} {}", status->is_error ? "error" : "status", status->text));
    shown_.status = status;
  }
  const auto& session = login ? login->session() : std::nullopt;
  const auto key = session ? std::optional(account::LoginKey{session->portal, session->tenant, session->subject}.text())
                           : std::nullopt;
  if (key != shown_.signed_in) {
    if (key) {
      say(std::format("signed in tenant={} subject={} kept={}", session->tenant, session->subject,
                      session->refresh_token ? "yes" : "no"));
    } else {
      say("signed out");
    }
    shown_.signed_in = key;
  } else if (session && session->access_token != shown_.access_token) {
    say(std::format("renewed kept={}", session->refresh_token ? "yes" : "no"));
  }
  if (session) last_session_ = session;
  shown_.access_token = session ? std::optional(session->access_token) : std::nullopt;
  const auto& desktops = login ? login->desktops() : std::nullopt;
  const auto count = desktops ? std::optional(desktops->size()) : std::nullopt;
  if (count != shown_.desktops && desktops) {
    std::vector<std::string> ids;
    for (const auto& desktop : *desktops) ids.push_back(desktop.host);
    say(std::format("desktops {}: {}", ids.size(), join(ids, ",")));
  }
  shown_.desktops = count;
  const auto& list_error = login ? login->list_error() : std::nullopt;
  if (list_error != shown_.list_error && list_error) say(std::format("list error {}", *list_error));
  shown_.list_error = list_error;
}

bool Flow::wait_for(std::string_view what, const std::function<bool()>& done) {
  const Instant give_up = Clock::now() + kLongestWait;
  for (;;) {
    frame();
    if (done()) return true;
    if (Clock::now() >= give_up) {
      say(std::format("timed out waiting for {}", what));
      return false;
    }
    waker_->wait(kFrame);
  }
}

bool Flow::connect(const std::string& desktop) {
  account::Account* login = first();
  if (!login) {
    say("no login to connect with");
    return false;
  }
  connected_ = false;
  login->start_connect(account::ConnectRequest::for_desktop(desktop, desktop));
  return wait_for("the connect", [&] { return connected_; });
}

bool Flow::wait_until_ended() {
  if (!last_session_) {
    say("no session was seen");
    return false;
  }
  const auto portal = account::live_portal(keys_);
  const bool ended = wait_for("the end of the session", [&] {
    const auto listed = portal->hosts(*last_session_);
    return !listed && listed.error().kind != portal::SignInEnd::Kind::Other;
  });
  if (ended) say("session ended");
  return ended;
}

bool Flow::run(const std::string& command) {
  const size_t equals = command.find('=');
  const std::string_view verb = std::string_view(command).substr(0, equals);
  const std::string_view value = equals == std::string::npos ? "" : std::string_view(command).substr(equals + 1);
  if (verb == "sign-in") {
    orgs_->set_keep_between_runs(value == "keep");
    orgs_->sign_in_to(origin_);
    return true;
  }
  const auto has_session = [this] { return first() && first()->session().has_value(); };
  if (verb == "wait" && value == "signed-in") return wait_for(value, has_session);
  if (verb == "wait" && value == "desktops")
    return wait_for(value, [&] { return first() && first()->desktops().has_value(); });
  if (verb == "wait" && value == "error")
    return wait_for(value, [&] { return first() && first()->status() && first()->status()->is_error; });
  if (verb == "wait" && value == "renewed") {
    const auto before = has_session() ? std::optional(first()->session()->access_token) : std::nullopt;
    return wait_for(value, [&] { return has_session() && first()->session()->access_token != before; });
  }
  if (verb == "wait" && value == "ended") return wait_until_ended();
  if (verb == "connect") return connect(std::string(value));
  if (verb == "restart") {
    close();
    start();
    return true;
  }
  if (verb == "log-out" && first()) {
    first()->log_out();
    return true;
  }
  if (verb == "remove" && !orgs_->logins().empty()) {
    orgs_->remove_login(0);
    say(std::format("removed logins={}", orgs_->logins().size()));
    return true;
  }
  if (verb == "kept") {
    say(std::format("kept {}", account::vault::list_kept().size()));
    return true;
  }
  say(std::format("cannot do {}", command));
  return false;
}

int run(const std::vector<std::string>& arguments) {
  if (arguments.size() < 2) {
    write_stderr("usage: account_flow ORIGIN COMMAND...\n");
    return 2;
  }
  log::install(*log::Filter::parse("trace"), {{[](std::string_view line) { write_stderr(std::string(line) + "\n"); }}});
  Flow flow(arguments[1]);
  for (size_t i = 2; i < arguments.size(); ++i) {
    if (!flow.run(arguments[i])) {
      flow.close();
      return 1;
    }
  }
  flow.close();
  return 0;
}

}  // namespace
}  // namespace tavrel

int main() { return tavrel::run(tavrel::process_arguments()); }
