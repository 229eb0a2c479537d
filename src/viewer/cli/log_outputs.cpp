#include "viewer/cli/log_outputs.hpp"

#include "common/env/session_log.hpp"

namespace tavrel::cli {

// Both are bounded: the console is the desktop program's file of this session when it started the viewer.
std::vector<log::Output> log_outputs(log::Output console, std::optional<File> file) {
  std::vector<log::Output> outputs{env::bounded_output(std::move(console))};
  if (file) outputs.push_back(env::bounded_output(env::file_output(std::move(*file))));
  return outputs;
}

}  // namespace tavrel::cli
