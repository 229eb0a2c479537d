#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/base/time.hpp"

// What the running window makes of one line from a later launch.
namespace tavrel::shell {

inline constexpr size_t kLongestHandover = 64 * 1024;

struct HandoverAnswer {
  std::string_view reply;                           // "ok\n" or "denied\n"
  std::optional<std::optional<std::string>> taken;  // the launch's argument, when the token matched
};

// `line` is what arrived, up to and with its line feed, at most kLongestHandover bytes; `complete` is false when
// reading it failed or timed out.
HandoverAnswer answer_handover(std::string_view line, bool complete, std::string_view token);

// Compares every byte whatever the first difference, so that the time taken tells nothing of where it lies.
bool tokens_match(std::string_view given, std::string_view expected);

// A later launch's argument as the running window can use it: a relative path means nothing in the other process's
// folder, so it becomes absolute here. Links and other texts go as they are.
std::optional<std::string> argument_to_hand_over(const std::optional<std::string>& argument);

// One later launch's line while it comes in, over as many reads as it takes, until its deadline. The running window
// keeps several at once, so that a program that connects and sends nothing holds up no launch behind it.
class IncomingLine {
 public:
  explicit IncomingLine(Instant until) : until_(until) {}

  // What arrived: kept up to and with the first line feed, and to kLongestHandover bytes at most.
  void take(std::string_view bytes);
  // The other side has finished sending.
  void end() { ended_ = true; }

  // The line feed has come, or the most a line may be, or the end of the stream.
  bool whole() const { return ended_ || text_.ends_with('\n') || text_.size() >= kLongestHandover; }
  bool overdue(Instant now) const { return now >= until_; }
  Instant until() const { return until_; }
  size_t room() const { return kLongestHandover - text_.size(); }
  const std::string& text() const { return text_; }

 private:
  Instant until_;
  std::string text_;
  bool ended_ = false;
};

// How long the listener rests after `failures` accepts in a row have failed: an error that does not go away would
// otherwise keep it spinning, while one that passes costs a later launch only a moment.
std::chrono::milliseconds accept_pause(uint32_t failures);

}  // namespace tavrel::shell
