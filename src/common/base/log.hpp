#pragma once

#include <filesystem>
#include <format>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/text.hpp"

// Structured logging. The desktop program parses the viewer's log, so the layout of a line is fixed:
//   2026-12-08T05:17:10.123456Z  WARN vesk_quic: udp: the message name=value
// Control characters are escaped throughout: no text from outside can forge a line. A value holding `=` or `"` is
// quoted, so that none can pass for another field, and a message or value is cut at some kilobytes.
namespace tavrel::log {

enum class Level { Off, Error, Warn, Info, Debug, Trace, Last = Trace };

// Anything std::format takes, a path, or an optional or a list of those.
template <class T>
std::string show(const T& value) {
  if constexpr (std::same_as<T, std::filesystem::path>) {
    return path_text(value);
  } else if constexpr (std::formattable<T, char>) {
    return std::format("{}", value);
  } else if constexpr (std::ranges::range<T>) {
    return '[' + join(value | std::views::transform([](const auto& item) { return show(item); }), ", ") + ']';
  } else {
    return value ? show(*value) : "None";
  }
}

// A named value. It only refers to the value, which is formatted if the event passes the filter.
class Field {
 public:
  template <class T>
  Field(std::string_view name, const T& value)
      : name_(name), value_(&value), show_([](const void* held) { return show(*static_cast<const T*>(held)); }) {}

  std::string_view name() const { return name_; }
  std::string text() const { return show_(value_); }

 private:
  std::string_view name_;
  const void* value_;
  std::string (*show_)(const void*);
};

using Fields = std::initializer_list<Field>;

// Where events come from, as the filter sees it:
//   constexpr log::Target kLog{"vesk_quic"};
//   kLog.warn("udp: could not size the buffer", {{"asked", bytes}, {"error", error}});
class Target {
 public:
  constexpr explicit Target(std::string_view name) : name_(name) {}

  bool enabled(Level level) const;
  void write(Level level, std::string_view message, Fields fields = {}) const;

  void error(std::string_view message, Fields fields = {}) const { write(Level::Error, message, fields); }
  void warn(std::string_view message, Fields fields = {}) const { write(Level::Warn, message, fields); }
  void info(std::string_view message, Fields fields = {}) const { write(Level::Info, message, fields); }
  void debug(std::string_view message, Fields fields = {}) const { write(Level::Debug, message, fields); }
  void trace(std::string_view message, Fields fields = {}) const { write(Level::Trace, message, fields); }

 private:
  std::string_view name_;
};

// Directives such as "info,vesk_quic=debug". The longest target that begins an event's own decides.
class Filter {
 public:
  static std::optional<Filter> parse(std::string_view directives);
  static Filter from_environment();  // TAVREL_LOG, else VESK_LOG, else "info"

  bool allows(std::string_view target, Level level) const;

 private:
  struct Directive {
    std::string target;
    Level most_verbose;
  };
  std::vector<Directive> directives_;
};

// Takes whole lines, one at a time, on the thread that logs.
struct Output {
  std::function<void(std::string_view line)> write;
  bool coloured = false;
};

// Standard output, coloured on a terminal unless NO_COLOR says otherwise.
Output console();

// Outside text as the line writes a field's value, for a message that must carry it: quoted when it holds `=` or `"`,
// so that it cannot pass for a field of the line.
std::string value_text(std::string_view text);

// Replaces the process's filter and outputs. Until the first call, events go nowhere.
void install(Filter filter, std::vector<Output> outputs);

}  // namespace tavrel::log
