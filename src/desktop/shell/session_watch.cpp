#include "desktop/shell/session_watch.hpp"

#include <algorithm>
#include <ranges>
#include <vector>

#include "common/base/log.hpp"
#include "common/base/overloaded.hpp"
#include "common/base/text.hpp"

namespace tavrel::shell {
namespace {

constexpr log::Target kLog{"tavrel::launch"};

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool all_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// The text after the first `marker`, up to a second one.
std::string_view after_first(std::string_view line, std::string_view marker) {
  std::string_view rest = line.substr(line.find(marker) + marker.size());
  return rest.substr(0, rest.find(marker));
}

// A field the log quoted, as in_quotes wrote it: up to its closing quote, with \" and \\ read back.
std::optional<std::string> quoted_value(std::string_view text) {
  std::string value;
  for (size_t at = 1; at < text.size(); ++at) {
    if (text[at] == '"') return value;
    if (text[at] == '\\' && at + 1 < text.size()) ++at;
    value.push_back(text[at]);
  }
  return std::nullopt;
}

std::vector<std::string_view> log_lines(std::string_view text) {
  std::vector<std::string_view> lines = split(text, '\n');
  for (std::string_view& line : lines) strip_suffix(line, "\r");
  return lines;
}

// "Error: A", blank lines, "Caused by:", then "0: B", "1: C": A: B: C.
std::string error_report_detail(std::span<const std::string_view> from) {
  std::string_view first = trim(from.front());
  while (strip_prefix(first, "Error: ")) {
  }
  std::vector<std::string_view> parts{trim(first)};
  auto next = std::ranges::find_if(from.subspan(1), [](std::string_view line) { return !trim(line).empty(); });
  if (next != from.end() && trim(*next) == "Caused by:") {
    for (++next; next != from.end(); ++next) {
      const std::string_view line = trim(*next);
      const size_t colon = line.find(": ");
      if (colon != std::string_view::npos && all_digits(line.substr(0, colon))) {
        parts.push_back(line.substr(colon + 2));
        continue;
      }
      if (!line.empty()) parts.push_back(line);
      break;
    }
  }
  return clip_text(join(parts, ": "));
}

std::string crash_detail(std::span<const std::string_view> from) {
  std::string_view place = trim(after_first(from.front(), "panicked at"));
  while (strip_suffix(place, ":")) {
  }
  const std::string_view message = from.size() > 1 ? trim(from[1]) : std::string_view();
  return clip_text(std::format("it crashed: {} ({})", message, place));
}

// The message of a line at `level` ("ERROR", "WARN"), when it has one that `wanted` accepts. The level is read where
// the layout puts it, after the time and padded to five, never from the text after it: a peer's text that the viewer
// logged can hold " ERROR " too.
std::optional<std::string> reported_detail(std::string_view line, std::string_view level,
                                           bool (*wanted)(std::string_view)) {
  constexpr size_t kLevelWidth = 5;
  const size_t stamp_end = line.find(' ');
  if (stamp_end == std::string_view::npos || line.size() < stamp_end + kLevelWidth + 2) return std::nullopt;
  if (trim_start(line.substr(stamp_end + 1, kLevelWidth)) != level || line[stamp_end + 1 + kLevelWidth] != ' ') {
    return std::nullopt;
  }
  const std::string_view rest = trim_start(line.substr(stamp_end + 2 + kLevelWidth));
  const size_t colon = rest.find(": ");
  if (colon == std::string_view::npos || !wanted(rest.substr(colon + 2))) return std::nullopt;
  return clip_text(std::format("the last thing it reported was \u201c{}\u201d", trim(rest.substr(colon + 2))));
}

}  // namespace

EngineNote already_open_note(std::string_view name, bool brought_to_front) {
  if (brought_to_front) {
    return {
        std::format("{} is already open, so its window was brought to the front instead of opening another.", name)};
  }
  return {std::format("{} is already open in another window. To start again, close that session first.", name)};
}

std::string SessionOrigin::text() const {
  return std::visit(Overloaded{
                        [](const Ticket&) -> std::string { return "Ticket"; },
                        [](const Connection& saved) { return std::format("Connection({})", in_quotes(saved.id)); },
                        [](const Portal&) -> std::string { return "Portal"; },
                    },
                    what);
}

std::string clip_text(std::string_view text) {
  if (count_characters(text) <= kLongestDetail) return std::string(text);
  return std::string(first_characters(text, kLongestDetail)) + "...";
}

std::string strip_ansi(std::string_view text) {
  std::string plain;
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\x1b' && at + 1 < text.size() && text[at + 1] == '[') {
      at += 2;
      while (at < text.size() && !is_ascii_letter(text[at])) ++at;
      continue;
    }
    plain.push_back(text[at]);
  }
  return plain;
}

Result<std::string> read_log_tail(const Path& path) {
  File file = TRY(File::open(path, File::Mode::Read));
  const uint64_t size = TRY(file.size());
  TRY(file.seek(size > kLogTailBytes ? size - kLogTailBytes : 0));
  const Bytes tail = TRY(file.read_to_end(kLogTailBytes));
  return to_valid_utf8(text_of(tail));
}

std::optional<std::string> host_in_log(std::string_view tail) {
  const std::string plain = strip_ansi(tail);
  for (const std::string_view line : log_lines(plain)) {
    if (line.find("session granted") == std::string_view::npos) continue;
    if (line.find(" host=") == std::string_view::npos) return std::nullopt;
    const std::string_view value = after_first(line, " host=");
    if (value.starts_with('"')) return quoted_value(value);
    const auto words = split_words(value);
    if (words.empty()) return std::nullopt;
    return std::string(words.front());
  }
  return std::nullopt;
}

std::optional<std::string> failure_detail(std::string_view tail) {
  const std::string plain = strip_ansi(tail);
  const std::vector<std::string_view> lines = log_lines(plain);
  const auto last_line = [&](auto matches) -> std::optional<size_t> {
    for (size_t i = lines.size(); i-- > 0;) {
      if (matches(lines[i])) return i;
    }
    return std::nullopt;
  };
  const std::span<const std::string_view> all(lines);
  if (const auto at = last_line([](std::string_view line) { return line.starts_with("Error: "); })) {
    return error_report_detail(all.subspan(*at));
  }
  if (const auto at = last_line(
          [](std::string_view line) { return line.starts_with("thread ") && line.contains("panicked at"); })) {
    return crash_detail(all.subspan(*at));
  }
  const auto any = [](std::string_view) { return true; };
  const auto failing = [](std::string_view message) { return message.contains("fail"); };
  for (const auto& [level, wanted] : {std::pair{"ERROR", +any}, std::pair{"WARN", +failing}}) {
    for (size_t i = lines.size(); i-- > 0;) {
      if (auto detail = reported_detail(lines[i], level, wanted)) return detail;
    }
  }
  return std::nullopt;
}

std::string format_utc(UnixMs unix_ms) {
  constexpr uint64_t kLastCalendarSecond = 253'402'300'799;  // 9999-12-31 23:59:59
  const uint64_t seconds = unix_ms.ms() / 1000;
  if (seconds > kLastCalendarSecond) return std::format("{} ms since the epoch", unix_ms.ms());
  const std::chrono::sys_seconds moment{std::chrono::seconds(seconds)};
  return std::format("{:%Y-%m-%d %H:%M:%S} UTC", moment);
}

void SessionWatch::while_running(Instant now) {
  if (host_ || now - started_ > kLearnHostFor) return;
  if (last_read_ && now - *last_read_ < kReadEvery) return;
  last_read_ = now;
  if (!log_) return;
  const auto tail = read_log_tail(*log_);
  if (!tail) return;
  host_ = host_in_log(*tail);
  if (host_) kLog.info("session named its host", {{"host", *host_}, {"origin", origin_.text()}});
}

SessionPoll SessionWatch::on_exit(uint32_t exit_code, UnixMs now_unix_ms) const {
  if (exit_code == 0) return {SessionPoll::Ended{}};
  std::optional<std::string> detail;
  if (log_) {
    if (const auto tail = read_log_tail(*log_)) detail = failure_detail(*tail);
  }
  std::string text =
      detail ? std::format("The session failed: {}.", *detail)
             : std::format("The session ended unexpectedly (exit code {}).", static_cast<int32_t>(exit_code));
  if (expired_at_start_ && expires_at_ms_ < now_unix_ms) {
    text += std::format(
        " The ticket had already expired by this computer's clock ({}). Tickets last seconds, so download a new one "
        "and open it straight away.",
        format_utc(expires_at_ms_));
  }
  if (log_) text += std::format(" Log: {}", path_text(*log_));
  return {SessionPoll::Failed{std::move(text)}};
}

}  // namespace tavrel::shell
