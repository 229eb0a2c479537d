#include "common/env/session_log.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

#include "common/base/process.hpp"
#include "common/base/text.hpp"
#include "common/base/time.hpp"

namespace tavrel::env {
namespace {

std::atomic<uint32_t> opened_logs{0};

}  // namespace

std::optional<Path> session_log_dir(const std::optional<Path>& setting, const std::optional<Path>& default_dir) {
  if (!setting) return default_dir;
  const std::string word = ascii_lower(trim(path_text(*setting)));
  if (word.empty() || word == "0" || word == "no" || word == "off" || word == "false") return std::nullopt;
  return setting;
}

std::string session_log_name(std::string_view prefix, int64_t unix_seconds, uint32_t process_id, uint32_t count) {
  const std::chrono::sys_seconds moment{std::chrono::seconds(std::max<int64_t>(unix_seconds, 0))};
  return std::format("{}{:%Y%m%dT%H%M%S}Z-{}-{}.log", prefix, moment, process_id, count);
}

Result<SessionLog> open_session_log(const Path& folder, std::string_view prefix) {
  TRY(create_folders(folder));
  prune_logs(folder, prefix, kOlderLogsKept);
  const std::string name = session_log_name(prefix, now_unix_seconds(), process_id(), opened_logs.fetch_add(1));
  const Path path = folder / to_path(name);
  File file = TRY(File::open(path, File::Mode::AppendNew));
  return SessionLog{std::move(file), path};
}

void prune_logs(const Path& folder, std::string_view prefix, size_t keep) {
  const auto entries = list_folder(folder);
  if (!entries) return;
  std::vector<Path> logs;
  for (const FolderEntry& entry : *entries) {
    const auto name = unicode_text(entry.name);
    if (name && name->starts_with(prefix) && name->ends_with(".log")) logs.push_back(folder / entry.name);
  }
  if (logs.size() <= keep) return;
  std::ranges::sort(logs);
  for (const Path& old : std::span(logs).first(logs.size() - keep)) std::ignore = remove_file(old);
}

log::Output file_output(File file) {
  // The logger copies its outputs, and every copy writes to the one file.
  auto shared = std::make_shared<File>(std::move(file));
  return {[shared](std::string_view line) { std::ignore = shared->write(bytes_of(line)); }};
}

log::Output bounded_output(log::Output output, uint64_t most_bytes) {
  struct Budget {
    uint64_t written = 0;
    bool stopped = false;
  };
  auto budget = std::make_shared<Budget>();
  const bool coloured = output.coloured;
  // The logger calls its outputs under its own lock, so the count needs none.
  return {[budget, most_bytes, write = std::move(output.write), coloured](std::string_view line) {
            if (budget->stopped) return;
            if (line.size() <= most_bytes - std::min(budget->written, most_bytes)) {
              budget->written += line.size();
              write(line);
              return;
            }
            budget->stopped = true;
            // The stamp of the line left out, so that the last line reads as the others do.
            const std::string_view stamp = coloured ? std::string_view() : line.substr(0, line.find(' '));
            write(
                std::format("{}  WARN vesk_client: log: this session's log has reached {} MiB; what follows is left "
                            "out\n",
                            stamp, most_bytes >> 20));
          },
          coloured};
}

HeldLog::HeldLog() : lines_(std::make_shared<Lines>()) {}

// The logger calls its outputs under its own lock.
std::vector<log::Output> HeldLog::outputs() const {
  return {{[lines = lines_](std::string_view line) { lines->plain.emplace_back(line); }, false},
          {[lines = lines_](std::string_view line) { lines->coloured.emplace_back(line); }, true}};
}

void HeldLog::write_to(const std::vector<log::Output>& outputs) const {
  for (const log::Output& output : outputs) {
    for (const std::string& line : output.coloured ? lines_->coloured : lines_->plain) output.write(line);
  }
}

}  // namespace tavrel::env
