#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/file.hpp"
#include "common/base/log.hpp"

// One log file per session, in a folder that keeps the newest 20 of them.
namespace tavrel::env {

inline constexpr size_t kOlderLogsKept = 19;

// The folder to log to: the default when the setting is absent, none when it says off ("", "0", "no", "off",
// "false" in any case, with any blanks around), else the setting's value as given.
std::optional<Path> session_log_dir(const std::optional<Path>& setting, const std::optional<Path>& default_dir);

struct SessionLog {
  File file;  // opened for appending
  Path path;
};

// Creates the folder, prunes it and opens a new file named for this moment, this process and a per-process count:
// session-20261208T051710Z-4242-0.log.
Result<SessionLog> open_session_log(const Path& folder, std::string_view prefix);

// The name of such a file.
std::string session_log_name(std::string_view prefix, int64_t unix_seconds, uint32_t process_id, uint32_t count);

// Removes all but the last `keep` files whose names begin with the prefix and end ".log", in name order (so oldest
// first). Never fails: what cannot be listed or removed stays.
void prune_logs(const Path& folder, std::string_view prefix, size_t keep);

// A log output that appends each line to the file, on the logging thread under the logger's lock. Never coloured.
log::Output file_output(File file);

// The most a session's log takes of the disk: generous for any session, and a bound for one whose peer makes it
// log without end (long texts, a reconnect every few seconds for hours).
inline constexpr uint64_t kLongestSessionLog = uint64_t{64} << 20;

// The output, until `most_bytes` have gone to it: the line that would pass them is replaced by one that says the log
// stops here, in the log's own layout, and every later line is left out. Its copies share the count.
log::Output bounded_output(log::Output output, uint64_t most_bytes = kLongestSessionLog);

// What is logged before the log's own outputs exist. The log folder is a setting, and the first setting looked up
// reads the machine settings file, which says what in it was refused or not used; those lines must reach the log
// that the folder leads to. Installed as the only outputs, it keeps each line as a plain and as a coloured output
// would take it; `write_to` then hands each output the form it takes.
class HeldLog {
 public:
  HeldLog();

  std::vector<log::Output> outputs() const;
  void write_to(const std::vector<log::Output>& outputs) const;

 private:
  struct Lines {
    std::vector<std::string> plain;
    std::vector<std::string> coloured;
  };
  std::shared_ptr<Lines> lines_;  // shared with the outputs, which the logger copies
};

}  // namespace tavrel::env
