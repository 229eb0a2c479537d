#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/base/error.hpp"
#include "common/base/file.hpp"
#include "common/base/time.hpp"

// What the desktop learns of a viewer from outside: the host it reached, read from its log early on, and once it
// has exited, one sentence for the person made from its exit code and the end of its log. The log's layout is the
// viewer's own console format.
namespace tavrel::shell {

struct SessionOrigin {
  struct Ticket {};
  struct Connection {
    std::string id;  // of the saved connection
  };
  struct Portal {
    std::string desktop;  // the listed desktop's host, beside whose row the outcome shows
  };

  std::variant<Ticket, Connection, Portal> what;

  std::string text() const;  // Ticket, Portal, or Connection("id")
};

struct SessionPoll {
  struct Running {};
  struct Ended {};
  struct Failed {
    std::string text;
  };

  std::variant<Running, Ended, Failed> outcome;
};

inline constexpr size_t kLongestDetail = 400;  // characters
inline constexpr size_t kLogTailBytes = 16 * 1024;

std::string clip_text(std::string_view text);
std::string strip_ansi(std::string_view text);
// The last kLogTailBytes of the file, with what is not UTF-8 replaced. The viewer may still be writing it.
Result<std::string> read_log_tail(const Path& path);

// The host named by the first "session granted" line of the tail, if that line names one.
std::optional<std::string> host_in_log(std::string_view tail);
// Why the viewer says it failed, from the last lines of its log.
std::optional<std::string> failure_detail(std::string_view tail);

// One sentence for the person, beside the ticket or the session it is about.
struct EngineNote {
  std::string text;
  bool warn = false;
  bool operator==(const EngineNote&) const = default;
};

// The note for a ticket whose host already has a viewer here, as bringing that viewer's window forward went.
EngineNote already_open_note(std::string_view name, bool brought_to_front);

// "2026-12-08 05:17:10 UTC", or "<n> ms since the epoch" past the calendar.
std::string format_utc(UnixMs unix_ms);

// The decisions of watching one viewer. Owned with its process by the window's thread.
class SessionWatch {
 public:
  static constexpr auto kLearnHostFor = std::chrono::seconds(30);
  static constexpr auto kReadEvery = std::chrono::milliseconds(500);

  SessionWatch(SessionOrigin origin, std::optional<Path> log, Instant started, bool expired_at_start,
               UnixMs expires_at_ms)
      : origin_(std::move(origin)),
        log_(std::move(log)),
        started_(started),
        expired_at_start_(expired_at_start),
        expires_at_ms_(expires_at_ms) {}

  // While the viewer runs: now and then looks in its log for the host it reached.
  void while_running(Instant now);
  // Once it has exited.
  SessionPoll on_exit(uint32_t exit_code, UnixMs now_unix_ms) const;

  const SessionOrigin& origin() const { return origin_; }
  const std::optional<Path>& log() const { return log_; }
  const std::optional<std::string>& host() const { return host_; }

 private:
  SessionOrigin origin_;
  std::optional<Path> log_;
  Instant started_;
  bool expired_at_start_;
  UnixMs expires_at_ms_;
  std::optional<std::string> host_;
  std::optional<Instant> last_read_;
};

}  // namespace tavrel::shell
