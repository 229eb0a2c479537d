// The settings screen, drawn with the window's widgets.
#include "desktop/views/settings_page.hpp"

#include <imgui.h>

#include <algorithm>
#include <format>

#include "common/ui/widgets.hpp"
#include "desktop/account/orgs.hpp"
#include "desktop/shell/probe.hpp"
#include "desktop/trust/trust_state.hpp"
#include "desktop/views/choice_pills.hpp"
#include "desktop/views/layout.hpp"

namespace tavrel::views {
namespace {

using ui::palette::kDarkText;
using ui::palette::kMutedText;

// The display family at 12 points, over a section's rows.
constexpr ui::TextStyle kSectionCaption{12, ui::Weight::SemiBold};
constexpr float kTabColumn = 200;
constexpr float kGap = 16;

void separator(ui::Frame& ui) {
  ImGui::Dummy({0, ui.pt(4)});
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::GetWindowDrawList()->AddLine(at, {at.x + width, at.y}, ui::palette::kCardBorder.packed(), ui.pt(1));
  ImGui::Dummy({0, ui.pt(10)});
}

// A row of the page: its label and text, and the editor beside them when the room allows, else below them.
template <typename Editor>
void settings_row(ui::Frame& ui, std::string_view label, std::string_view text, Editor&& editor) {
  const float room = ui.available_width_points();
  if (!rows_are_wide(room)) {
    ui::label(ui, label, kDarkText, ui::text::kDisplay);
    if (!text.empty()) ui::paragraph(ui, text);
    ImGui::Dummy({0, ui.pt(4)});
    editor();
  } else {
    // The texts take what the editor leaves, and at least half of the room.
    const float text_width = room * 0.55f;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImGui::BeginGroup();
    {
      ui::Narrow texts(ui, text_width);
      ui::label(ui, label, kDarkText, ui::text::kStrong);
      if (!text.empty()) ui::paragraph(ui, text);
    }
    const float texts_bottom = ImGui::GetItemRectMax().y;
    ImGui::SetCursorScreenPos({origin.x + ui.pt(text_width + 20), origin.y});
    ImGui::BeginGroup();
    editor();
    ImGui::EndGroup();
    ImGui::SetCursorScreenPos({origin.x, std::max(texts_bottom, ImGui::GetItemRectMax().y)});
    ImGui::Dummy({0, 0});
    ImGui::EndGroup();
  }
  separator(ui);
}

// On/off rows: the switch carries the row's label, so that a screen reader names it.
void switch_row(ui::Frame& ui, std::string_view label, std::string_view text, bool& value) {
  open_last_org_row(ui, value, label, text);
  separator(ui);
}

template <typename Number>
void number_choice(ui::Frame& ui, std::string_view id, std::span<const Number> values, Number& value) {
  std::vector<std::string> labels;
  size_t current = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    labels.push_back(std::to_string(values[i]));
    if (values[i] == value) current = i;
  }
  if (auto picked = choices(ui, labels, current, id)) value = values[*picked];
}

void codec_choice(ui::Frame& ui, std::optional<std::string>& codec) {
  std::vector<std::string> labels{"Automatic"};
  size_t current = 0;
  for (size_t i = 0; i < kPinnableCodecs.size(); ++i) {
    labels.emplace_back(kPinnableCodecs[i].name);
    if (codec == kPinnableCodecs[i].key) current = i + 1;
  }
  if (auto picked = choices(ui, labels, current, "codec")) {
    codec = *picked == 0 ? std::nullopt : std::optional<std::string>(kPinnableCodecs[*picked - 1].key);
  }
}

void display_rows(ui::Frame& ui, WorkingValues& v) {
  static constexpr uint32_t kRates[] = {30, 60};
  static constexpr uint16_t kScreens[] = {1, 2, 3, 4};
  settings_row(ui, "Frame rate",
               "Fewer frames buys a sharper picture at the same bitrate. 60 is smoother for video and fast motion.",
               [&] { number_choice<uint32_t>(ui, "fps", kRates, v.max_fps); });
  settings_row(ui, "Screens",
               "How many of the remote machine's monitors to open windows for. Each one costs bandwidth and a video "
               "encoder on the host, so ask for what you will actually look at. A host with fewer screens sends what "
               "it has.",
               [&] { number_choice<uint16_t>(ui, "screens", kScreens, v.max_monitors); });
  settings_row(ui, "Video codec",
               "Automatic lets the two ends negotiate the best codec both can do, which is almost always right. Pin "
               "one only to work around a specific host. A codec this computer cannot decode is ignored with a "
               "warning in the session log, and the session negotiates as usual.",
               [&] { codec_choice(ui, v.codec); });
  switch_row(ui, "10-bit colour",
             "Smoother gradients, on hosts and codecs that support it (HEVC on an NVIDIA host). A host that cannot do "
             "it sends 8-bit, and says so.",
             v.ten_bit);
  switch_row(ui, "HDR10 colour",
             "Ask for an HDR10 picture whenever this screen can show one. Off, Tavrel still asks on a display Windows "
             "reports as HDR. Needs an HEVC host with an HDR display; a host that cannot sends the normal picture.",
             v.hdr);
  switch_row(ui, "4:4:4 colour",
             "Full-resolution colour, so coloured text and thin coloured lines stay sharp. With HDR10 colour on as "
             "well, the picture is HDR10 at 4:4:4. Asked for only when this computer can decode it, and costs the "
             "host about twice the encode work. A host that cannot sends the normal picture.",
             v.chroma_444);
}

void audio_rows(ui::Frame& ui, WorkingValues& v) {
  switch_row(ui, "Play sound in the background",
             "Off by default, because sound from a session you are not looking at is hard to tell apart from sound "
             "from this computer.",
             v.play_in_background);
}

void advanced_rows(ui::Frame& ui, WorkingValues& v) {
  switch_row(ui, "Reduce colour detail",
             "Spends fewer bits on colour. Leave it off for photos, video, or matching brand colours.", v.reduce_color);
  switch_row(ui, "Slow down in the background",
             "Drops to 1 frame a second while the session window is not focused. Leave it off if you watch dashboards "
             "or builds in a background window.",
             v.throttle_unfocused);
  switch_row(ui, "Stay signed in when Tavrel closes",
             "Keeps your sign-in on this computer, in Windows' credential store and bound to a key in this "
             "computer's security chip, until the time your portal allows is up or you sign out. Off, closing Tavrel "
             "signs you out and the next time it opens you sign in through the browser. Turning it off removes what "
             "is kept now. Your organization can turn this off for everyone.",
             v.keep_sign_in);
}

void logins_rows(ui::Frame& ui, const SettingsPageModel& model, Screen::SettingsPages& state, SettingsChoices& out) {
  const auto& logins = model.orgs.logins();
  ui::paragraph(ui, logins_caption(model.orgs.signed_in_count()), kDarkText);
  ImGui::Dummy({0, ui.pt(8)});
  if (logins.empty()) ui::label(ui, "Tavrel has no logins.", kMutedText);
  for (size_t i = 0; i < logins.size(); ++i) {
    LoginLabels labels = model.labels(i);
    const LoginRowLook look =
        login_row_look(logins[i], std::move(labels.name), std::move(labels.host), model.now_unix_ms);
    login_row(ui, [&](ui::Frame& f, float side) { model.tile(f, i, side); }, look, i, logins.size(), out.login);
    separator(ui);
  }
  if (model.notes) {
    if (const auto note = model.notes->find(NoteKey::logins()); note != model.notes->end()) {
      ui::notice(ui, note->second.text, note->second.warn);
    }
  }
  bool open_last = model.settings.open_last_org.value_or(true);
  if (open_last_org_row(ui, open_last, "Open the organization I used last",
                        "Otherwise Tavrel opens on All organizations.")) {
    out.writes.push_back([open_last](settings::Settings& s) { s.open_last_org = open_last; });
  }
  ImGui::Dummy({0, ui.pt(8)});
  if (!logins.empty() && log_out_all(ui, state.confirming_log_out)) out.log_out_all = true;
}

void files_rows(ui::Frame& ui, const settings::Settings& settings, SettingsChoices& out) {
  settings_row(ui, "Save files to",
               "Where a file or folder from a desktop goes when you say yes to it. You can choose somewhere else for "
               "one when it asks.",
               [&] {
                 ui::paragraph(ui, download_folder_text(settings), kDarkText, ui::text::kStrong);
                 if (ui::button(ui, "Choose a folder...")) out.pick_folder = true;
                 if (settings.download_folder) {
                   ImGui::SameLine(0, ui.pt(6));
                   if (ui::button(ui, "Use Downloads")) out.writes.push_back(default_folder_change());
                 }
               });
  settings_row(ui, "Clipboard",
               "Which way copy and paste reaches between this computer and a desktop. This can only take a way away: "
               "your organization still decides what is allowed.",
               [&] {
                 using settings::ClipboardSharing;
                 static constexpr ClipboardSharing kWays[] = {ClipboardSharing::Both, ClipboardSharing::ToDesktop,
                                                              ClipboardSharing::FromDesktop, ClipboardSharing::Off};
                 const std::vector<std::string> labels{"Both ways (default)", "To the desktop only",
                                                       "From the desktop only", "Off"};
                 const auto current = settings.clipboard.value_or(ClipboardSharing::Both);
                 size_t index = 0;
                 while (index + 1 < std::size(kWays) && kWays[index] != current) ++index;
                 if (auto picked = choices(ui, labels, index, "clipboard")) {
                   out.writes.push_back(clipboard_change(kWays[*picked]));
                 }
               });
}

// In monospace, whose every character is as wide as a digit: the lines break between pairs to fit the card.
void fingerprint(ui::Frame& ui, std::string_view sha256) {
  ImFont* font = ui.font(ui::text::kMonoSmall);
  const float advance = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, "0").x;
  const auto columns = static_cast<size_t>(std::max(ImGui::GetContentRegionAvail().x / advance, 1.f));
  ui::label(ui, fingerprint_lines(sha256, columns), kDarkText, ui::text::kMonoSmall);
}

void confirmation_card(ui::Frame& ui, const trust::FetchedRoots& pending, SettingsChoices& out) {
  ui::Card card(ui, "trust-confirm");
  ui::paragraph(ui, vouch_text(pending), kDarkText);
  for (const auto& root : pending.roots) {
    ImGui::Dummy({0, ui.pt(6)});
    ui::label(ui, root.subject, kDarkText, ui::text::kStrong);
    fingerprint(ui, root.sha256);
    ui::label(ui, "Valid until " + root.valid_until, kMutedText);
  }
  ImGui::Dummy({0, ui.pt(6)});
  ui::paragraph(ui,
                "Trust it only if you trust that portal: Tavrel will accept every session certificate this authority "
                "signs.",
                kDarkText);
  ImGui::Dummy({0, ui.pt(4)});
  if (ui::button(ui, "Trust this deployment", ui::ButtonKind::Primary)) out.trust = {TrustChoice::TrustPending{}};
  ImGui::SameLine(0, ui.pt(8));
  if (ui::button(ui, "Cancel##trust-pending")) out.trust = {TrustChoice::CancelPending{}};
}

void trusted_root(ui::Frame& ui, const settings::trust::TrustEntry& entry, trust::TrustState& trust,
                  SettingsChoices& out) {
  ui::label(ui, entry.subject, kDarkText, ui::text::kStrong);
  for (const std::string& portal : entry.portals) ui::label(ui, deployments_address(portal), kMutedText);
  ui::paragraph(ui, fingerprint_text(entry.sha256), kMutedText, ui::text::kSmall);
  const std::string id = "##root-" + entry.sha256;
  if (trust.confirm_remove != entry.sha256) {
    if (ui::link(ui, "Remove\u2026" + id, ui::palette::kDestructive)) trust.confirm_remove = entry.sha256;
  } else {
    ui::label(ui, "Stop trusting this authority? Sessions it signs will no longer open.");
    if (ui::button(ui, "Remove" + id, ui::ButtonKind::Destructive)) out.trust = {TrustChoice::Remove{entry.sha256}};
    ImGui::SameLine(0, ui.pt(8));
    if (ui::button(ui, "Cancel" + id)) trust.confirm_remove.reset();
  }
  separator(ui);
}

void deployments_rows(ui::Frame& ui, trust::TrustState& trust, SettingsChoices& out) {
  if (trust.pending) {
    trust.show_pending = false;  // asked now
    confirmation_card(ui, *trust.pending, out);
    ImGui::Dummy({0, ui.pt(12)});
  }
  ui::paragraph(ui,
                "Tavrel opens sessions only from deployments it trusts. Fetch a deployment's authority from its portal "
                "to trust it.",
                kDarkText);
  ImGui::Dummy({0, ui.pt(6)});
  const bool fetching = trust.page_rx.has_value();
  ui::text_box(ui, "Portal address", trust.address, "portal.example.com",
               std::min(360.f, ui.available_width_points() - 110));
  ImGui::SameLine(0, ui.pt(8));
  if (ui::button(ui, fetching ? "Fetching..." : "Fetch", ui::ButtonKind::Primary,
                 !fetching && !trust.address.empty())) {
    out.trust = {TrustChoice::Fetch{}};
  }
  if (trust.message) ImGui::Dummy({0, ui.pt(4)}), ui::notice(ui, trust.message->text, trust.message->is_error);
  ImGui::Dummy({0, ui.pt(12)});
  if (!trust.entries || trust.entries->empty()) {
    ui::label(ui, "No deployment is trusted yet.", kMutedText);
    return;
  }
  for (const auto& entry : *trust.entries) trusted_root(ui, entry, trust, out);
}

ui::Colour verdict_colour(settings::capabilities::Verdict verdict) {
  using settings::capabilities::Verdict;
  if (verdict == Verdict::Yes) return ui::palette::kSuccessText;
  if (verdict == Verdict::No) return ui::palette::kWarningText;
  return kDarkText;
}

void path_row(ui::Frame& ui, std::string_view label, std::string_view value) {
  settings_row(ui, label, "", [&] { ui::paragraph(ui, value, kDarkText, ui::text::kSmall); });
}

void this_computer_rows(ui::Frame& ui, const shell::ProbeRun& probe, SettingsChoices& out) {
  ui::label(ui, "This computer", kDarkText, ui::text::kStrong);
  ui::paragraph(ui, "What this computer can decode and show, as the session client finds it.");
  ImGui::Dummy({0, ui.pt(6)});
  const auto& state = probe.state();
  const auto* done = std::get_if<shell::ProbeRun::Done>(&state);
  if (std::holds_alternative<shell::ProbeRun::Checking>(state)) {
    ui::label(ui, "Checking...", kMutedText);
    ui.redraw_soon();
  } else if (ui::button(ui, done ? "Check again" : "Check this computer", ui::ButtonKind::Primary)) {
    out.check_computer = true;
  }
  if (!done) return;
  if (!done->outcome) return ui::notice(ui, done->outcome.error(), true);
  ImGui::SameLine(0, ui.pt(8));
  if (ui::button(ui, "Copy report")) out.copy_report = shell::render_report(*done->outcome);
  for (const auto& section : done->outcome->sections) {
    ImGui::Dummy({0, ui.pt(10)});
    ui::label(ui, section.title, kDarkText, ui::text::kStrong);
    for (const auto& row : section.rows) {
      settings_row(ui, row.name, "", [&] { ui::label(ui, probe_value_text(row), verdict_colour(row.verdict)); });
    }
  }
}

void about_rows(ui::Frame& ui, const SettingsPageModel& model, SettingsChoices& out) {
  ui::label(ui, "Updates", kDarkText, ui::text::kStrong);
  if (auto choice = update_panel(ui, model.updates, true, model.sessions_running)) out.update = std::move(choice);
  ImGui::Dummy({0, ui.pt(16)});
  path_row(ui, "Version", model.about.version);
  path_row(ui, "Settings file", model.about.settings_file);
  path_row(ui, "Log folder", model.about.log_folder);
  path_row(ui, "Session client", model.about.session_client);
  path_row(ui, "Session logs", model.about.session_logs);
  ImGui::Dummy({0, ui.pt(16)});
  this_computer_rows(ui, model.probe, out);
}

void tabs(ui::Frame& ui, uint8_t selected, bool column, SettingsChoices& out) {
  for (size_t i = 0; i < kSections.size(); ++i) {
    if (!column && i > 0) {
      const float edge = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
      const float guess = ImGui::CalcTextSize(kSections[i].data(), kSections[i].data() + kSections[i].size()).x;
      if (ImGui::GetItemRectMax().x + ui.pt(4 + 28) + guess <= edge) ImGui::SameLine(0, ui.pt(4));
    }
    const std::string label = std::string(kSections[i]) + "##section";
    const float width = column ? ui.available_width_points() : 0;
    if (ui::tab(ui, label, i == selected, width, column ? 40 : 36)) out.section = static_cast<uint8_t>(i);
  }
}

void rows(ui::Frame& ui, const SettingsPageModel& model, Screen::SettingsPages& state, trust::TrustState& trust,
          SettingsChoices& out) {
  ui::spaced_label(ui, section_caption(state.section), kMutedText, kSectionCaption, 2);
  ImGui::Dummy({0, ui.pt(8)});
  WorkingValues working = WorkingValues::of(model.settings);
  const WorkingValues taken = working;
  switch (static_cast<Section>(state.section)) {
    case Section::Display:
      display_rows(ui, working);
      break;
    case Section::Logins:
      logins_rows(ui, model, state, out);
      break;
    case Section::Audio:
      audio_rows(ui, working);
      break;
    case Section::Advanced:
      advanced_rows(ui, working);
      break;
    case Section::Files:
      files_rows(ui, model.settings, out);
      break;
    case Section::Deployments:
      deployments_rows(ui, trust, out);
      break;
    case Section::About:
      about_rows(ui, model, out);
      break;
  }
  if (working.keep_sign_in != taken.keep_sign_in) out.keep_sign_in = working.keep_sign_in;
  if (auto change = working_change(taken, working)) out.writes.insert(out.writes.begin(), std::move(*change));
  if (model.status) ImGui::Dummy({0, ui.pt(8)}), ui::notice(ui, *model.status, true);
}

}  // namespace

SettingsChoices settings_page(ui::Frame& ui, const SettingsPageModel& model, Screen::SettingsPages& state,
                              trust::TrustState& trust) {
  SettingsChoices out;
  if (state.section >= kSections.size()) state.section = 0;
  if (ui::button(ui, "\u2039 Connections")) out.back = true;
  ImGui::Dummy({0, ui.pt(8)});
  ui::heading(ui, "Settings");
  ui::paragraph(ui,
                "What a new session starts with. A running session changes these from its own menu, and a machine "
                "changed that way keeps its own value.");
  ImGui::Dummy({0, ui.pt(12)});
  const float room = ui.available_width_points();
  if (!settings_are_wide(room)) {
    {
      ui::Card card(ui, "settings-tabs");
      tabs(ui, state.section, false, out);
    }
    ImGui::Dummy({0, ui.pt(12)});
    ui::Card card(ui, "settings-rows");
    rows(ui, model, state, trust, out);
  } else {
    const ImVec2 top = ImGui::GetCursorScreenPos();
    {
      ui::Card card(ui, "settings-tabs", kTabColumn);
      tabs(ui, state.section, true, out);
    }
    const float below_tabs = ImGui::GetCursorScreenPos().y;
    ImGui::SetCursorScreenPos({top.x + ui.pt(kTabColumn + kGap), top.y});
    {
      ui::Card card(ui, "settings-rows", room - kTabColumn - kGap);
      rows(ui, model, state, trust, out);
    }
    // The page goes on under the taller of the two.
    if (ImGui::GetCursorScreenPos().y < below_tabs) {
      ImGui::SetCursorScreenPos({top.x, below_tabs});
      ImGui::Dummy({0, 0});
    }
  }
  return out;
}

}  // namespace tavrel::views
