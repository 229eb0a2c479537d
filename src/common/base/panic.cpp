#include "common/base/panic.hpp"

#include <cstdlib>

#include "common/base/process.hpp"
#include "common/base/text.hpp"

namespace tavrel {
namespace {

struct Hook {
  std::string program;
  log::Target target;
};

// Set before any other thread exists, and never destroyed: a detached thread may panic during exit.
const Hook* hook = nullptr;

void report(std::string_view message, std::source_location place) {
  const std::string where = std::format("panicked at {}:{}:{}:", place.file_name(), place.line(), place.column());
  if (hook) hook->target.error(std::format("{} panicked: {} {}", hook->program, where, message));
  write_stderr(std::format("{}\n{}\n", where, escape_controls(message)));
}

[[noreturn]] void on_terminate() {
  if (std::exception_ptr exception = std::current_exception()) {
    report_escaped(exception);
  } else {
    report("std::terminate was called", std::source_location::current());
  }
  std::_Exit(kPanicExitCode);
}

}  // namespace

void panic(std::string_view message, std::source_location place) {
  report(message, place);
  throw Panic(std::string(message));
}

void install_panic_hook(std::string program, log::Target target) {
  hook = new Hook{std::move(program), target};
  std::set_terminate(on_terminate);
}

std::string report_escaped(std::exception_ptr exception, std::source_location place) {
  std::string text = "an exception of an unknown type";
  try {
    std::rethrow_exception(std::move(exception));
  } catch (const Panic& reported) {
    return reported.what();
  } catch (const std::exception& escaped) {
    text = escaped.what();
  } catch (...) {  // NOLINT(bugprone-empty-catch): the text above stands
  }
  report(text, place);
  return text;
}

}  // namespace tavrel
