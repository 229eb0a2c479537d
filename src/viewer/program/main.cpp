#include <exception>

#include "common/base/panic.hpp"
#include "viewer/cli/startup.hpp"

int main() {
  try {
    return tavrel::cli::run_viewer();
  } catch (...) {
    // A panic has been reported where it happened; anything else is reported here, the same way.
    tavrel::report_escaped(std::current_exception());
    return tavrel::kPanicExitCode;
  }
}
