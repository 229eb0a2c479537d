#include "common/base/log.hpp"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include "common/base/enum_table.hpp"
#include "common/base/process.hpp"
#include "common/base/time.hpp"

namespace tavrel::log {
namespace {

struct LevelStyle {
  std::string_view name;
  int colour;
};

constexpr EnumTable<Level, LevelStyle> kLevels(
    {{"OFF", 0}, {"ERROR", 31}, {"WARN", 33}, {"INFO", 32}, {"DEBUG", 34}, {"TRACE", 35}});

struct Logger {
  std::shared_mutex configuration;  // shared while logging, so a filtered event never waits for a write
  Filter filter;
  std::vector<Output> outputs;
  std::mutex writing;
};

// Never destroyed: detached threads log while the process exits.
Logger& logger() {
  static Logger* const instance = new Logger;
  return *instance;
}

std::optional<Level> parse_level(std::string_view word) {
  for (size_t level = 0; level < kEnumCount<Level>; ++level) {
    if (equals_ignoring_case(word, kLevels.at(level).name)) return static_cast<Level>(level);
  }
  return std::nullopt;
}

bool is_target(std::string_view text) {
  return !text.empty() && std::ranges::all_of(ascii_lower(text), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == ':' || c == '-';
  });
}

// No message or field of ours comes near this; what does is outside text that a caller let through whole.
constexpr size_t kLongestPart = 16 * 1024;

std::string field_text(const Field& field) { return value_text(field.text()); }

std::string time_stamp() {
  const uint64_t micros = now_unix_ns() / 1000;
  std::string stamp = utc_text(static_cast<int64_t>(micros / 1'000'000));
  return stamp.insert(stamp.size() - 1, std::format(".{:06}", micros % 1'000'000));
}

}  // namespace

// A value is written bare unless it could be read as more than one value: one holding an equals sign or a quote is
// quoted, so that outside text cannot imitate `name=value` on its line.
std::string value_text(std::string_view text) {
  std::string capped = cap_peer_text(text, kLongestPart);
  if (capped.find_first_of("=\"") == std::string::npos) return capped;
  return in_quotes(capped);
}

std::optional<Filter> Filter::parse(std::string_view directives) {
  Filter filter;
  for (std::string_view directive : split(directives, ',')) {
    directive = trim(directive);
    if (directive.empty()) continue;
    if (const auto level = parse_level(directive)) {
      filter.directives_.push_back({"", *level});
      continue;
    }
    const size_t equals = directive.find('=');
    const std::string_view target = directive.substr(0, equals);
    const auto level = equals == std::string_view::npos ? Level::Trace : parse_level(directive.substr(equals + 1));
    if (!level || !is_target(target)) return std::nullopt;
    filter.directives_.push_back({std::string(target), *level});
  }
  if (filter.directives_.empty()) return std::nullopt;
  return filter;
}

Filter Filter::from_environment() {
  for (std::string_view name : {"TAVREL_LOG", "VESK_LOG"}) {
    if (auto filter = environment_text(name).and_then(parse)) return *filter;
  }
  return *parse("info");
}

bool Filter::allows(std::string_view target, Level level) const {
  const Directive* best = nullptr;
  for (const Directive& directive : directives_) {
    if (target.starts_with(directive.target) && (!best || directive.target.size() >= best->target.size())) {
      best = &directive;
    }
  }
  return best && level <= best->most_verbose;
}

bool Target::enabled(Level level) const {
  const std::shared_lock lock(logger().configuration);
  return logger().filter.allows(name_, level);
}

void Target::write(Level level, std::string_view message, Fields fields) const {
  if (!enabled(level)) return;
  std::string body = cap_peer_text(message, kLongestPart);
  for (const Field& field : fields) body += std::format(" {}={}", field.name(), field_text(field));
  body = escape_controls(body);
  const std::string stamp = time_stamp();
  const LevelStyle style = kLevels[level];

  const std::shared_lock configuration(logger().configuration);
  const std::scoped_lock writing(logger().writing);
  for (const Output& output : logger().outputs) {
    output.write(output.coloured ? std::format("\x1b[2m{}\x1b[0m \x1b[{}m{:>5}\x1b[0m \x1b[2m{}:\x1b[0m {}\n", stamp,
                                               style.colour, style.name, name_, body)
                                 : std::format("{} {:>5} {}: {}\n", stamp, style.name, name_, body));
  }
}

Output console() { return {write_stdout, environment_text("NO_COLOR").value_or("").empty() && enable_stdout_colour()}; }

void install(Filter filter, std::vector<Output> outputs) {
  const std::scoped_lock lock(logger().configuration);
  logger().filter = std::move(filter);
  logger().outputs = std::move(outputs);
}

}  // namespace tavrel::log
