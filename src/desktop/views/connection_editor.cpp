#include "desktop/views/connection_editor.hpp"

#include <atomic>
#include <format>

#include "common/base/log.hpp"
#include "common/base/text.hpp"
#include "common/settings/destination_preferences.hpp"
#include "desktop/portal/portal_origin.hpp"
#include "desktop/views/desktop_cards.hpp"

namespace tavrel::views {
namespace {

constexpr log::Target kLog{"tavrel::views"};

}  // namespace

ConnectionEditor ConnectionEditor::for_saved(const settings::Connection& saved) {
  ConnectionEditor editor;
  editor.draft = saved;
  editor.portal_text = shown_address(saved.portal.value_or(""));
  editor.focus_name = true;
  return editor;
}

ConnectionEditor ConnectionEditor::for_desktop(const portal::Desktop& desktop, std::string_view portal,
                                               std::string_view tenant, std::optional<std::string> account) {
  ConnectionEditor editor;
  editor.draft.name = desktop.display_name;
  editor.draft.desktop = desktop.host;
  editor.draft.tenant = tenant;
  editor.draft.portal = std::string(portal);
  editor.draft.account = std::move(account);
  editor.portal_text = shown_address(portal);
  editor.focus_name = true;
  return editor;
}

bool shows_broker_fields(const ConnectionEditor& editor) { return trim(editor.portal_text).empty(); }

std::optional<settings::Connection> press_save(ConnectionEditor& editor) {
  const std::string_view typed_portal = trim(editor.portal_text);
  std::optional<Result<std::string>> origin;
  if (!typed_portal.empty()) origin = portal::portal_origin(typed_portal);
  if (trim(editor.draft.name).empty()) {
    editor.error = "A connection needs a display name.";
    return std::nullopt;
  }
  if (origin && !*origin) {
    editor.error = origin->error().message();
    return std::nullopt;
  }
  settings::Connection saved = editor.draft;
  saved.name = trim(saved.name);
  saved.broker = trim(saved.broker);
  saved.tenant = trim(saved.tenant);
  saved.desktop = trim(saved.desktop);
  saved.portal = origin ? std::optional(**origin) : std::nullopt;
  return saved;
}

std::string remove_question(std::string_view name) {
  const std::string_view trimmed = trim(name);
  const std::string named = trimmed.empty() ? std::string("this connection") : std::format("\u201c{}\u201d", trimmed);
  return std::format("Remove {}? Its saved details go; the machine and anything on it are untouched.", named);
}

uint16_t machine_screens(const settings::Settings& settings, std::string_view host_id) {
  return settings::preference_for(settings, settings::pref::max_monitors, host_id).value_or(1);
}

std::optional<std::string> machine_codec(const settings::Settings& settings, std::string_view host_id) {
  const auto entry = settings.destinations.find(host_id);
  if (entry == settings.destinations.end()) return std::nullopt;
  return entry->second.codec;
}

std::string new_connection_id(uint64_t now_unix_ns) {
  static std::atomic<uint64_t> counter{0};
  return std::format("c-{:x}-{:x}", now_unix_ns, counter.fetch_add(1));
}

bool apply_editor_outputs(const EditorOutputs& outputs, const ConnectionEditor& editor, SettingsStore& store,
                          Notes& notes, UnixMs now_unix_ms, uint64_t now_unix_ns) {
  const std::optional<std::string>& host_id = editor.draft.host_id;
  if (outputs.codec && host_id) {
    const std::optional<std::string> codec = *outputs.codec;
    if (store.write([&](settings::Settings& s) {
          settings::destination_entry(s, *host_id).codec = codec;
          settings::touch_destination(s, *host_id, now_unix_ms);
        })) {
      kLog.info("codec set for this machine; it applies from the next connect",
                {{"codec", codec.value_or("automatic")}});
    }
  }
  if (outputs.screens && host_id) {
    const uint16_t screens = *outputs.screens;
    if (store.write([&](settings::Settings& s) {
          settings::destination_entry(s, *host_id).max_monitors = screens;
          settings::touch_destination(s, *host_id, now_unix_ms);
        })) {
      kLog.info("screens set for this machine; it applies from the next connect", {{"screens", screens}});
    }
  }
  bool close = outputs.close;
  if (outputs.save) {
    settings::Connection saved = *outputs.save;
    if (trim(saved.id).empty()) saved.id = new_connection_id(now_unix_ns);
    close = store.write([&](settings::Settings& s) { s.connections.insert_or_assign(saved.id, saved); }) || close;
  }
  if (outputs.remove) {
    const std::string id = *outputs.remove;
    if (store.write([&](settings::Settings& s) { s.connections.erase(id); })) {
      notes.erase(NoteKey::of_entry(id));
      close = true;
    }
  }
  return close;
}

}  // namespace tavrel::views
