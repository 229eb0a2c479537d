#include "desktop/views/settings_page.hpp"

#include <format>

#include "common/base/text.hpp"
#include "common/settings/trust_list.hpp"
#include "desktop/account/orgs.hpp"
#include "desktop/trust/trust_state.hpp"

namespace tavrel::views {

WorkingValues WorkingValues::of(const settings::Settings& s) {
  WorkingValues values;
  values.max_fps = s.max_fps.value_or(30);
  values.max_monitors = s.max_monitors.value_or(1);
  values.codec = s.codec;
  values.ten_bit = s.ten_bit.value_or(false);
  values.hdr = s.hdr.value_or(false);
  values.chroma_444 = s.chroma_444.value_or(false);
  values.play_in_background = !s.mute_unfocused.value_or(true);
  values.reduce_color = s.reduce_color.value_or(false);
  values.throttle_unfocused = s.throttle_unfocused.value_or(false);
  values.keep_sign_in = s.keep_sign_in.value_or(true);
  return values;
}

std::optional<settings::Change> working_change(const WorkingValues& before, const WorkingValues& after) {
  if (before == after) return std::nullopt;
  return [before, after](settings::Settings& s) {
    if (after.max_fps != before.max_fps) s.max_fps = after.max_fps;
    if (after.max_monitors != before.max_monitors) s.max_monitors = after.max_monitors;
    if (after.codec != before.codec) s.codec = after.codec;
    if (after.ten_bit != before.ten_bit) s.ten_bit = after.ten_bit;
    if (after.hdr != before.hdr) s.hdr = after.hdr;
    if (after.chroma_444 != before.chroma_444) s.chroma_444 = after.chroma_444;
    if (after.play_in_background != before.play_in_background) s.mute_unfocused = !after.play_in_background;
    if (after.reduce_color != before.reduce_color) s.reduce_color = after.reduce_color;
    if (after.throttle_unfocused != before.throttle_unfocused) s.throttle_unfocused = after.throttle_unfocused;
    if (after.keep_sign_in != before.keep_sign_in) s.keep_sign_in = after.keep_sign_in;
  };
}

std::string section_caption(uint8_t section) {
  return ascii_upper(kSections[section < kSections.size() ? section : 0]);
}

std::string logins_caption(size_t signed_in) {
  return std::format("Every login Tavrel keeps on this computer: {} of {}. The sidebar follows this order.", signed_in,
                     account::Orgs::kMostLogins);
}

std::string download_folder_text(const settings::Settings& settings) {
  return settings.download_folder.value_or("Your Downloads folder");
}

settings::Change download_folder_change(const std::filesystem::path& picked) {
  return [folder = path_text(picked)](settings::Settings& s) { s.download_folder = folder; };
}

settings::Change default_folder_change() {
  return [](settings::Settings& s) { s.download_folder.reset(); };
}

settings::Change clipboard_change(settings::ClipboardSharing sharing) {
  return [sharing](settings::Settings& s) { s.clipboard = sharing; };
}

std::string vouch_text(const trust::FetchedRoots& pending) {
  const auto portal = trust::portal_of_sources({pending.source});
  return deployments_address(portal.value_or(pending.source)) +
         ", fetched over HTTPS, vouches for this certificate authority:";
}

std::string fingerprint_text(std::string_view sha256) {
  return "SHA-256 " + settings::trust::colon_fingerprint(sha256);
}

std::string fingerprint_lines(std::string_view sha256, size_t columns) {
  constexpr std::string_view kPrefix = "SHA-256 ";
  const std::string pairs = settings::trust::colon_fingerprint(sha256);
  const size_t count = (pairs.size() + 1) / 3;  // "ab:cd:ef": each pair takes three characters but the last
  size_t per_line = count;
  while (per_line > 1 && kPrefix.size() + 3 * per_line - 1 > columns) per_line = (per_line + 1) / 2;
  std::string lines(kPrefix);
  for (size_t first = 0; first < count; first += per_line) {
    if (first > 0) lines += "\n" + std::string(kPrefix.size(), ' ');
    lines += std::string_view(pairs).substr(3 * first, 3 * per_line);
  }
  return lines;
}

namespace {

// The viewer's values often begin with their own "yes" or "no: ", which the verdict in front already says.
std::string_view without_verdict_word(std::string_view value, std::string_view word) {
  if (!value.starts_with(word)) return value;
  const std::string_view rest = value.substr(word.size());
  if (rest.empty()) return rest;
  if (rest.starts_with(": ")) return rest.substr(2);
  if (rest.starts_with(" (") && rest.ends_with(')')) return rest.substr(2, rest.size() - 3);
  return value;
}

}  // namespace

std::string probe_value_text(const settings::capabilities::Row& row) {
  using settings::capabilities::Verdict;
  if (row.verdict == Verdict::Info) return row.value;
  const bool yes = row.verdict == Verdict::Yes;
  const std::string_view value = without_verdict_word(row.value, yes ? "yes" : "no");
  const std::string_view verdict = yes ? "Yes" : "No";
  return value.empty() ? std::string(verdict) : std::format("{}  ({})", verdict, value);
}

void carry_out_trust(trust::TrustState& state, const TrustChoice& choice) {
  struct Visit {
    trust::TrustState& state;
    void operator()(TrustChoice::Fetch) const { trust::start_fetch(state); }
    void operator()(TrustChoice::TrustPending) const { trust::add_from_page(state); }
    void operator()(TrustChoice::CancelPending) const {
      state.pending.reset();
      state.show_pending = false;
    }
    void operator()(const TrustChoice::Remove& remove) const {
      state.confirm_remove.reset();
      trust::remove_root(state, remove.sha256);
    }
  };
  std::visit(Visit{state}, choice.what);
}

namespace {

// Returns whether the list is to show.
bool carry_out_login(const LoginAction& action, const SettingsHands& hands) {
  if (action.position >= hands.orgs.logins().size()) return false;
  switch (action.kind) {
    case LoginAction::Kind::SignInAgain:
      hands.orgs.login(action.position).sign_in_again();
      hands.orgs.select(action.position);
      return true;
    case LoginAction::Kind::Up:
    case LoginAction::Kind::Down:
      hands.orgs.move_login(action.position, action.kind == LoginAction::Kind::Up);
      return false;
    case LoginAction::Kind::LogOut: {
      account::Account& login = hands.orgs.login(action.position);
      login.log_out();
      if (login.status()) hands.notes[NoteKey::logins()] = Note{login.status()->text, login.status()->is_error};
      login.clear_status();
      return false;
    }
  }
  return false;
}

}  // namespace

bool carry_out_settings(const SettingsChoices& choices, const SettingsHands& hands) {
  // Sign-ins go before the file says they are no longer kept, so that a failed write still leaves none behind.
  if (choices.keep_sign_in) {
    hands.orgs.set_keep_between_runs(*choices.keep_sign_in);
    if (!*choices.keep_sign_in) hands.forget_kept();
  }
  for (const settings::Change& change : choices.writes) hands.write(change);
  if (choices.log_out_all) log_out_everyone(hands.orgs);
  bool show_list = choices.back;
  if (choices.login) show_list |= carry_out_login(*choices.login, hands);
  return show_list;
}

void tend_trust_page(trust::TrustState& state) {
  trust::poll_fetch(state);
  if (!state.entries) state.entries = settings::trust::load_trust_list();
}

}  // namespace tavrel::views
