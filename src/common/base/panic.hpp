#pragma once

#include <exception>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/base/log.hpp"

namespace tavrel {

inline constexpr int kPanicExitCode = 101;

// What panic() throws, after it has reported. Only the top of a thread catches it.
struct Panic : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// For our own broken invariants; never for hostile input or a failing environment.
[[noreturn]] void panic(std::string_view message, std::source_location place = std::source_location::current());

inline void ensure(bool holds, std::string_view invariant,
                   std::source_location place = std::source_location::current()) {
  if (!holds) [[unlikely]]
    panic(invariant, place);
}

// From now on a panic is also logged as "<program> panicked: ...", and an exception that escapes any thread is
// reported like one and ends the process with kPanicExitCode.
void install_panic_hook(std::string program, log::Target target);

// Reports an exception that reached the top of a thread, unless it is a Panic, which has been. Returns its text.
std::string report_escaped(std::exception_ptr exception, std::source_location place = std::source_location::current());

}  // namespace tavrel
