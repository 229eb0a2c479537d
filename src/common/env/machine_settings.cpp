#include "common/env/machine_settings.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ranges>

// Errors come back as values here: this file is the only user of the reader.
#define TOML_EXCEPTIONS 0
// The reader asserts, and in a release build assumes, that the first character of a table header's name can begin
// a key; a file that says "[`" breaks that, a crash or worse. Compiled without its assertions, it reaches its own
// error for that character.
#pragma push_macro("NDEBUG")
#undef NDEBUG
#define TOML_ASSERT(expr) static_cast<void>(0)
#include <toml++/toml.hpp>
#undef TOML_ASSERT
#pragma pop_macro("NDEBUG")

#include "common/base/log.hpp"
#include "common/base/overloaded.hpp"
#include "common/base/process.hpp"
#include "common/base/text.hpp"
#include "common/env/file_writers.hpp"
#include "common/env/setting.hpp"

namespace tavrel::env {
namespace {

constexpr log::Target kLog{"tavrel::env"};

bool is_key(std::string_view key) {
  return !key.empty() && std::ranges::all_of(key, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// The shortest text that reads back to the same number, never with an exponent: 2.0 is "2", 1e3 is "1000".
std::string float_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char text[400];  // the longest fixed form of a double is 309 digits and a sign
  const auto written = std::to_chars(std::begin(text), std::end(text), value, std::chars_format::fixed);
  return {text, written.ptr};
}

// The value as a setting's text, or the name of its kind when it is none.
std::expected<std::string, std::string_view> value_text(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::string:
      return std::string(*node.value<std::string_view>());
    case toml::node_type::integer:
      return std::to_string(*node.value<int64_t>());
    case toml::node_type::floating_point:
      return float_text(*node.value<double>());
    case toml::node_type::boolean:
      return *node.value<bool>() ? "true" : "false";
    case toml::node_type::array:
      return std::unexpected("array");
    case toml::node_type::table:
      return std::unexpected("table");
    default:
      return std::unexpected("datetime");  // a date, a time, or both
  }
}

std::string without_prefix(std::string_view upper) {
  strip_prefix(upper, "TAVREL_");
  strip_prefix(upper, "VESK_");
  return ascii_lower(upper);
}

// TOML allows characters beyond ASCII only inside strings and comments, and the reader must not meet one elsewhere:
// its white-space test runs off its table for many of them (U+00A1 to U+0499, for one), into undefined behaviour,
// and it reads on through a quote that stands where no key or value begins. So beyond ASCII is taken only in
// comments, in a quoted key at a line's start and in a string that is a key's whole value, the only strings that can
// be settings; there, not after a backslash or where a line-ending backslash's white space ends, as the reader tests
// those too. Where the first character beyond ASCII elsewhere lies, as the reader would report it.
struct StrayCharacter {
  size_t line = 1;
  size_t column = 1;
};

std::optional<StrayCharacter> stray_character(std::string_view text) {
  enum class In { Text, Comment, Basic, Literal, MultiBasic, MultiLiteral };
  In in = In::Text;
  StrayCharacter at;
  bool escaped = false;
  bool trimming = false;  // after a line-ending backslash, whose white space the reader skips
  bool may_open = true;   // a string may begin here: a quoted key at a line's start, or a key's value
  bool valued = false;    // the line's "=" has been passed: another is no key's
  // A multi-line string ends at the last quote of a run of three to five: one or two may end its text.
  const auto closing_run = [&](size_t i, char quote) -> size_t {
    size_t run = 0;
    while (i + run < text.size() && text[i + run] == quote && run < 5) ++run;
    return run >= 3 ? run : 0;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    size_t skip = 0;
    const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    const bool wide = static_cast<unsigned char>(c) >= 0x80;
    if (trimming && !blank) {
      trimming = false;
      if (wide) return at;
    }
    if (trimming) {
      // skipped, as the reader skips it
    } else if (escaped) {
      escaped = false;
      if (wide) return at;  // every escape is ASCII
      trimming = in == In::MultiBasic && blank;
    } else if (in == In::Text) {
      if (wide) return at;
      const bool quote = c == '"' || c == '\'';
      if (c == '#') {
        in = In::Comment;
      } else if (quote && may_open) {
        const bool triple = text.substr(i, 3) == std::string(3, c);
        in = c == '"' ? (triple ? In::MultiBasic : In::Basic) : (triple ? In::MultiLiteral : In::Literal);
        skip = triple ? 2 : 0;
      } else if (c == '\n') {
        may_open = true, valued = false;
      } else if (c != ' ' && c != '\t') {
        may_open = c == '=' && !valued;
        valued = valued || c == '=';
      }
    } else if (in == In::Comment || in == In::Basic || in == In::Literal) {
      const char end = in == In::Basic ? '"' : in == In::Literal ? '\'' : '\n';
      if (in == In::Basic && c == '\\') {
        escaped = true;
      } else if (c == end || c == '\n') {
        may_open = c == '\n';
        valued = valued && c != '\n';
        in = In::Text;
      }
    } else {
      const char quote = in == In::MultiBasic ? '"' : '\'';
      if (in == In::MultiBasic && c == '\\') {
        escaped = true;
      } else if (const size_t run = c == quote ? closing_run(i, quote) : 0) {
        in = In::Text, skip = run - 1, may_open = false;
      }
    }
    for (size_t taken = 0; taken <= skip; ++taken) {
      if (text[i + taken] == '\n') {
        ++at.line, at.column = 1;
      } else {
        ++at.column;
      }
    }
    i += skip;
  }
  return std::nullopt;
}

// Lists and inline tables are never settings, and nothing in them is read: the key draws its note and the rest of
// the file applies. So what they hold is made harmless before the pre-scan and the reader meet it: each byte beyond
// ASCII in them becomes "?" for the reader, and for the pre-scan, which would take a list's strings for stray text,
// all of a list's content becomes blanks (its line breaks stay, so that lines and columns do not move). Where a list
// ends is found as the reader finds it, past its strings and comments.
enum class ListContent { Quiet, Blank };

std::string with_lists(std::string_view text, ListContent content) {
  enum class In { Text, Comment, Basic, Literal, MultiBasic, MultiLiteral };
  std::string out(text);
  In in = In::Text;
  size_t depth = 0;         // lists and inline tables open in a key's value
  bool value_next = false;  // after a key's "=" and any blanks, where a value begins
  bool escaped = false;     // after a backslash in a basic string
  size_t delimiter = 0;     // quotes still to pass of a string's three-quote opening or closing
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool inside = depth > 0;
    if (delimiter > 0) {
      --delimiter;
    } else if (escaped) {
      escaped = false;
    } else if (in == In::Text) {
      const bool quote = c == '"' || c == '\'';
      if (c == '#') {
        in = In::Comment;
      } else if (quote) {
        const bool triple = text.substr(i, 3) == std::string(3, c);
        in = c == '"' ? (triple ? In::MultiBasic : In::Basic) : (triple ? In::MultiLiteral : In::Literal);
        delimiter = triple ? 2 : 0;
      } else if (depth > 0 && (c == '[' || c == '{')) {
        ++depth;
      } else if (depth > 0 && (c == ']' || c == '}')) {
        --depth;
      } else if (depth == 0 && value_next && (c == '[' || c == '{')) {
        depth = 1;
      }
      if (depth == 0 && c != ' ' && c != '\t') value_next = c == '=';
    } else if (in == In::Comment) {
      if (c == '\n') in = In::Text, value_next = false;
    } else if (in == In::Basic || in == In::Literal) {
      if (in == In::Basic && c == '\\') {
        escaped = true;
      } else if (c == (in == In::Basic ? '"' : '\'') || c == '\n') {
        in = In::Text;
        value_next = false;
      }
    } else {
      const char quote = in == In::MultiBasic ? '"' : '\'';
      size_t run = 0;
      while (c == quote && i + run < text.size() && text[i + run] == quote && run < 5) ++run;
      if (in == In::MultiBasic && c == '\\') {
        escaped = true;
      } else if (run >= 3) {
        in = In::Text, delimiter = run - 1, value_next = false;
      }
    }
    const bool wide = static_cast<unsigned char>(c) >= 0x80;
    if (inside && depth > 0 && c != '\n' && (wide || content == ListContent::Blank)) {
      out[i] = content == ListContent::Blank ? ' ' : '?';
    }
  }
  return out;
}

std::string reader_error(const toml::parse_error& error) {
  return std::format("{} at line {} column {}", error.description(), error.source().begin.line,
                     error.source().begin.column);
}

TrustedRead read_unchecked(const Path& path) {
  Result<std::string> text = read_text_file(path);
  if (!text) return {TrustedRead::Failed{std::move(text).error()}};
  return {TrustedRead::Read{*std::move(text)}};
}

// The file's text, or nothing when it is absent or does not apply, which the log then explains. A file that the
// environment names is the person's own choice, and its writers are not checked.
std::optional<std::string> read_settings_file(const Path& path) {
  const bool named = environment_path("TAVREL_SETTINGS_FILE").has_value();
  TrustedRead read = named ? read_unchecked(path) : read_trusted_file(path, false);
  return std::visit(
      Overloaded{
          [](TrustedRead::Read& text) -> std::optional<std::string> { return std::move(text.text); },
          [&](const TrustedRead::Untrusted& untrusted) -> std::optional<std::string> {
            kLog.error(
                "settings: the settings file could have been written by somebody other than an administrator; "
                "nothing in it applies",
                {{"path", path}, {"why", untrusted.why}});
            return std::nullopt;
          },
          [&](const TrustedRead::Failed& failed) -> std::optional<std::string> {
            if (!is_os_error(failed.error, OsError::NotFound)) {
              kLog.error("settings: the settings file is there and cannot be read; nothing in it applies",
                         {{"path", path}, {"error", failed.error.chain()}});
            }
            return std::nullopt;
          },
      },
      read.outcome);
}

}  // namespace

std::expected<ParsedSettings, std::string> parse_settings(std::string_view text) {
  if (const auto stray = stray_character(with_lists(text, ListContent::Blank))) {
    return std::unexpected(std::format("a character beyond ASCII outside a string or comment at line {} column {}",
                                       stray->line, stray->column));
  }
  const std::string quiet = with_lists(text, ListContent::Quiet);
  toml::parse_result document = toml::parse(quiet);
  if (!document) return std::unexpected(reader_error(document.error()));

  std::vector<std::pair<std::string_view, const toml::node*>> entries;
  for (const auto& [key, node] : document.table()) entries.emplace_back(key.str(), &node);
  std::ranges::sort(entries, {}, &decltype(entries)::value_type::first);

  ParsedSettings parsed;
  for (const auto& [key, node] : entries) {
    if (!is_key(key)) {
      parsed.notes.push_back(std::format("{}: a key is letters, digits and _ only", key));
      continue;
    }
    const std::string upper = ascii_upper(key);
    if (upper.starts_with("TAVREL_") || upper.starts_with("VESK_")) {
      parsed.notes.push_back(
          std::format("{}: write the setting's name without its prefix ({})", key, without_prefix(upper)));
      continue;
    }
    auto value = value_text(*node);
    if (!value) {
      parsed.notes.push_back(
          std::format("{}: a {} is not a setting's value (a string, number or boolean is)", key, value.error()));
      continue;
    }
    parsed.values.insert_or_assign("TAVREL_" + upper, *std::move(value));
  }
  return parsed;
}

std::vector<std::string> settings_keys(const std::unordered_map<std::string, std::string>& values) {
  auto keys = values | std::views::keys | std::ranges::to<std::vector>();
  std::ranges::sort(keys);
  return keys;
}

MachineSettings load_machine_settings() {
  MachineSettings settings{.path = settings_file_path()};
  const std::optional<std::string> text = read_settings_file(settings.path);
  if (!text) return settings;
  auto parsed = parse_settings(*text);
  if (!parsed) {
    kLog.error("settings: the settings file is not valid TOML; nothing in it applies",
               {{"path", settings.path}, {"error", parsed.error()}});
    return settings;
  }
  for (const std::string& note : parsed->notes) {
    kLog.warn("settings: a line in the settings file was not used: " + note, {{"path", settings.path}});
  }
  kLog.info("settings: read the machine settings file (the environment wins over it)",
            {{"path", settings.path}, {"settings", settings_keys(parsed->values)}});
  settings.values = std::move(parsed->values);
  return settings;
}

}  // namespace tavrel::env
