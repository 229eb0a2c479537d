// Changes the person's settings file again and again, as one more program sharing it would:
//   settings_writer NAME COUNT [PAYLOAD_BYTES]
// Each of the COUNT updates adds one to the counter of the connection NAME, and says "changing N" before its
// write and "updated N" after it. A payload makes every write large, so that one can be interrupted.
#include <string>

#include "common/base/log.hpp"
#include "common/base/process.hpp"
#include "common/base/text.hpp"
#include "common/settings/settings_file.hpp"

namespace tavrel {
namespace {

struct Job {
  std::string name;
  uint64_t count = 0;
  size_t payload_bytes = 0;
};

std::optional<Job> job_from(const std::vector<std::string>& arguments) {
  if (arguments.size() != 3 && arguments.size() != 4) return std::nullopt;
  Job job{.name = arguments[1]};
  const auto count = parse_number<uint64_t>(arguments[2]);
  const auto payload = arguments.size() == 4 ? parse_number<size_t>(arguments[3]) : size_t{0};
  if (!count || !payload) return std::nullopt;
  job.count = *count;
  job.payload_bytes = *payload;
  return job;
}

int run(const Job& job) {
  for (uint64_t step = 1; step <= job.count; ++step) {
    const auto updated = settings::update([&](settings::Settings& settings) {
      settings::Connection& mine = settings.connections[job.name];
      mine.id = job.name;
      ++mine.last_used_unix_ms;
      if (job.payload_bytes) mine.name.assign(job.payload_bytes, 'x');
      write_stdout(std::format("changing {}\n", step));
    });
    if (!updated) {
      write_stderr(updated.error().report() + "\n");
      return 1;
    }
    write_stdout(std::format("updated {}\n", step));
  }
  return 0;
}

}  // namespace
}  // namespace tavrel

int main() {
  using namespace tavrel;
  log::install(log::Filter::from_environment(), {log::console()});
  const auto job = job_from(process_arguments());
  if (!job) {
    write_stderr("usage: settings_writer NAME COUNT [PAYLOAD_BYTES]\n");
    return 2;
  }
  return run(*job);
}
