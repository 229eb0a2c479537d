#include "common/env/settings.hpp"

#include <algorithm>
#include <cstddef>
#include <format>
#include <iterator>
#include <utility>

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

// How many fields an aggregate has: the most values that its braces take.
struct AnyValue {
  template <class T>
  operator T() const {  // named only inside braces that are never evaluated
    return T();
  }
};

template <class T, size_t... Index>
consteval bool takes_values(std::index_sequence<Index...> /*count*/) {
  return requires { T{(static_cast<void>(Index), AnyValue{})...}; };
}

template <class T, size_t Count = 0>
consteval size_t field_count() {
  if constexpr (takes_values<T>(std::make_index_sequence<Count + 1>{})) {
    return field_count<T, Count + 1>();
  } else {
    return Count;
  }
}

consteval size_t rows_with_fields() {
  size_t count = 0;
  for (const SettingRow& row : kSettingRows) count += row.text || row.path;
  return count;
}

consteval bool no_two_rows_share_a_field() {
  for (size_t at = 0; at < std::size(kSettingRows); ++at) {
    for (size_t before = 0; before < at; ++before) {
      const SettingRow& row = kSettingRows[at];
      const SettingRow& other = kSettingRows[before];
      if ((row.text && row.text == other.text) || (row.path && row.path == other.path)) return false;
    }
  }
  return true;
}

// Each field is filled by its row, and only hdr_switch, hdr read as a switch, has none: a field added without its row
// would stay unset for ever and miss the README's table, so it stops the build here.
static_assert(no_two_rows_share_a_field(), "two setting rows fill one field of env::Settings");
static_assert(rows_with_fields() + 1 == field_count<Settings>(),
              "a field of env::Settings has no row in setting_rows.hpp");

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
