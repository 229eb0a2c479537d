#include <gtest/gtest.h>

#include "common/env/session_log.hpp"
#include "unit/support/surroundings.hpp"
#include "viewer/cli/log_outputs.hpp"

namespace tavrel::cli {
namespace {

// However much a session logs (a peer can make it log a great deal), neither the console, which is the desktop
// program's file of the session when it started the viewer, nor the session's own file grows past the bound.
TEST(LogOutputs, TheConsoleAndTheFileEachStopAtTheBound) {
  const test::TempFolder folder;
  const Path path = folder.path() / "session.log";
  uint64_t to_console = 0;
  const std::vector<log::Output> outputs = log_outputs({[&](std::string_view line) { to_console += line.size(); }},
                                                       File::open(path, File::Mode::CreateNew).value());
  ASSERT_EQ(outputs.size(), 2u);
  std::string line =
      "2026-12-30T10:00:00.000000Z  INFO vesk_media::pipeline: session: the host did not identify its build ";
  line += "raw=" + std::string(4095 - line.size() - 4, 'x') + "\n";
  for (uint64_t written = 0; written <= env::kLongestSessionLog + (1 << 20); written += line.size()) {
    for (const log::Output& output : outputs) output.write(line);
  }
  // The line that would pass the bound is replaced by a short one that says so.
  EXPECT_LE(to_console, env::kLongestSessionLog + 200);
  const auto on_disk = std::filesystem::file_size(path);
  EXPECT_LE(on_disk, env::kLongestSessionLog + 200);
  EXPECT_GT(on_disk, env::kLongestSessionLog - 2 * line.size());
}

}  // namespace
}  // namespace tavrel::cli
