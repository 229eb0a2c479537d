#include <pthread.h>
#include <sys/random.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "common/base/file.hpp"
#include "common/base/panic.hpp"
#include "common/base/process.hpp"

namespace tavrel {
namespace {

void write_standard(FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

std::vector<std::string> process_arguments() {
  const Bytes line = read_file("/proc/self/cmdline").value();
  const auto arguments = split(text_of(line), '\0');
  return {arguments.begin(), arguments.end() - 1};
}

uint32_t process_id() { return static_cast<uint32_t>(getpid()); }

Result<Path> program_path() { return std::filesystem::read_symlink("/proc/self/exe"); }

std::optional<Path> environment_path(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value ? std::optional<Path>(value) : std::nullopt;
}

std::optional<std::string> environment_text(std::string_view name) {
  const auto value = environment_path(name);
  return value && is_utf8(value->native()) ? std::optional(value->native()) : std::nullopt;
}

void write_stdout(std::string_view text) { write_standard(stdout, text); }

void write_stderr(std::string_view text) { write_standard(stderr, text); }

bool enable_stdout_colour() { return isatty(STDOUT_FILENO); }

Result<std::string> read_stdin(size_t most) { return std::string(text_of(TRY(read_file("/dev/stdin", most)))); }

void fill_random(std::span<uint8_t> bytes) {
  ensure(std::cmp_equal(getrandom(bytes.data(), bytes.size(), 0), bytes.size()), "getrandom fills the buffer");
}

void name_this_thread(std::string_view name) { pthread_setname_np(pthread_self(), std::string(name, 0, 15).c_str()); }

bool wait_for_threads_named(std::string_view name, std::chrono::milliseconds limit) {
  const std::string wanted(name, 0, 15);  // as long as a thread's name can be here
  const auto named_left = [&] {
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
      const auto comm = read_text_file(task.path() / "comm");
      if (comm && std::string_view(*comm).substr(0, comm->find('\n')) == wanted) return true;
    }
    return false;
  };
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (named_left()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool narrow_dll_search() { return true; }  // no DLL search to narrow

void end_process_now(int code) { std::_Exit(code); }

}  // namespace tavrel
