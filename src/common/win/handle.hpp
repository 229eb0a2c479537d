#pragma once

#include <windows.h>

#include <memory>

#include "common/base/os_error.hpp"
#include "common/base/scope.hpp"

namespace tavrel::win {

// A kernel object. Never holds INVALID_HANDLE_VALUE: make one with own().
using Handle = Owned<void, CloseHandle>;

// Takes what a call returned, whichever of the two ways it says that it failed.
inline Result<Handle> own(HANDLE returned) {
  if (returned == nullptr || returned == INVALID_HANDLE_VALUE) return fail(last_os_error());
  return Handle(returned);
}

// The outcome of a call that returns false and sets the last error.
inline Result<> check(bool succeeded) {
  if (!succeeded) return fail(last_os_error());
  return {};
}

}  // namespace tavrel::win
