#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/account/account.hpp"

// The window's logins: one Account each, in the order of the sidebar, with one of them selected. It decides which
// login a sign-in or a connect goes to, when two entries are the same login, and the limit on logins. A plain
// object of the window's thread; it owns its accounts.
namespace tavrel::account {

using NewPortal = std::function<std::shared_ptr<Portal>()>;

class Orgs {
 public:
  static constexpr size_t kMostLogins = 10;

  Orgs(NewPortal new_portal, std::shared_ptr<const SignInClock> clock);

  void set_waker(Wake wake);
  void set_keep_between_runs(bool on);
  // Start-up: the kept sign-ins resume, the saved order and selection come back.
  void restore(const std::vector<portal::KeptSignIn>& kept, const std::vector<std::string>& saved_order,
               const std::optional<std::string>& last_selection, bool open_last);

  // Once a frame, in this order.
  void tick(Instant now);
  std::vector<AccountEvent> accept_login(Instant now);
  std::optional<Duration> next_wake(Instant now) const;
  bool busy() const;

  // What the window saves: the order when the list changed, the selection when it changed.
  std::optional<std::vector<std::string>> take_order_change();
  std::optional<std::optional<std::string>> take_selection_change();
  std::optional<StatusLine> take_notice() { return std::exchange(notice_, std::nullopt); }

  size_t sign_in_to(std::string_view typed_address);
  void login_for(std::string_view portal_address, ConnectRequest request);
  void move_login(size_t position, bool up);
  std::optional<StatusLine> remove_login(size_t position);
  void refresh_soon(Duration delay, Instant now);
  // The window is closing.
  void on_close();

  const std::vector<Account>& logins() const { return logins_; }
  Account& login(size_t position) { return logins_.at(position); }
  std::optional<size_t> selected() const { return selected_; }
  void select(std::optional<size_t> position) { selected_ = position; }
  std::optional<std::string> selected_key() const;
  size_t signed_in_count() const;
  std::optional<std::string> login_label(size_t position) const;
  size_t colour_index(size_t position, size_t colours) const;

 private:
  Account& append(Account account);
  Account prepared(Account account) const;
  Account fresh() const { return prepared(Account(new_portal_(), clock_)); }
  size_t blank_or_new();
  void insert_other_logins(std::vector<std::pair<size_t, portal::Session>> sessions, Instant now);
  bool drop_one_duplicate();
  void refuse_one_over_limit(const std::vector<std::string>& listed_before);
  void selection_after_removal(size_t removed);
  std::vector<std::string> order_keys() const;
  bool same_organisation(size_t a, size_t b) const;

  std::optional<size_t> selected_;
  std::vector<Account> logins_;
  std::optional<StatusLine> notice_;
  NewPortal new_portal_;
  std::shared_ptr<const SignInClock> clock_;
  Wake wake_ = [] {};
  bool keep_between_runs_ = true;
  std::optional<std::vector<std::string>> saved_order_;
  std::optional<std::optional<std::string>> saved_selection_;
};

std::optional<size_t> position_of_key(const std::vector<Account>& logins, std::string_view key);

}  // namespace tavrel::account
