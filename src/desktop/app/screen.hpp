#pragma once

#include <optional>
#include <string>
#include <variant>

#include "common/settings/settings.hpp"

// What the centre of the window shows. Owned by the application object.
namespace tavrel::app {

struct Screen {
  struct List {};
  struct Editor {
    settings::Connection draft;
    std::string portal_text;              // the draft's portal as typed, without "https://"
    std::optional<std::string> saved_id;  // the saved entry being edited; none adds a new one
  };
  struct SettingsPages {
    size_t page = 0;
  };

  std::variant<List, Editor, SettingsPages> what;

  bool is_list() const { return std::holds_alternative<List>(what); }
  bool is_settings() const { return std::holds_alternative<SettingsPages>(what); }
};

}  // namespace tavrel::app
