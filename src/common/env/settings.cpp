#include "common/env/settings.hpp"

#include <algorithm>
#include <format>

#include "common/base/panic.hpp"
#include "common/base/text.hpp"
#include "common/env/setting.hpp"
#include "common/env/setting_rows.hpp"

namespace tavrel::env {
namespace {

const SettingRow* row_named(std::string_view name) {
  const auto found = std::ranges::find(kSettingRows, name, &SettingRow::name);
  return found == std::end(kSettingRows) ? nullptr : &*found;
}

}  // namespace

std::optional<bool> parse_switch(std::string_view text) {
  const std::string word = ascii_lower(text);
  if (word == "1" || word == "on" || word == "yes" || word == "true") return true;
  if (word == "0" || word == "no" || word == "off" || word == "false") return false;
  return std::nullopt;
}

Settings Settings::read(const std::function<Text(std::string_view name)>& lookup,
                        const std::function<std::optional<Path>(std::string_view name)>& lookup_path) {
  Settings settings;
  for (const SettingRow& row : kSettingRows) {
    if (row.text) settings.*row.text = lookup(row.name);
    if (row.path) settings.*row.path = lookup_path(row.name);
  }
  settings.hdr_switch = settings.hdr.and_then(parse_switch);
  return settings;
}

Settings Settings::of(std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  const auto given = [&](std::string_view name) -> const std::string_view* {
    const auto found = std::ranges::find(values, name, &std::pair<std::string_view, std::string_view>::first);
    return found == values.end() ? nullptr : &found->second;
  };
  for (const auto& [name, value] : values) {
    if (!row_named(name)) panic(std::format("{} is not a setting", name));
  }
  return read(
      [&](std::string_view name) -> Text {
        const std::string_view* value = given(name);
        return value ? Text(std::string(*value)) : std::nullopt;
      },
      [&](std::string_view name) -> std::optional<Path> {
        const std::string_view* value = given(name);
        return value ? std::optional(to_path(*value)) : std::nullopt;
      });
}

const Settings& process_settings() {
  static const Settings settings = Settings::read(
      [](std::string_view name) -> Settings::Text {
        auto value = var(name);  // a value that is not Unicode counts as unset, as every reader of one took it
        return value ? Settings::Text(*std::move(value)) : std::nullopt;
      },
      var_os);
  return settings;
}

}  // namespace tavrel::env
