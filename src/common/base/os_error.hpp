#pragma once

#include <cstdint>

#include "common/base/error.hpp"

namespace tavrel {

// The kind of every error that comes from a system call.
struct OsError {
  enum Class { NotFound, AlreadyExists, AccessDenied, DiskFull, Other };

  uint32_t code;
  Class what;
};

// "Access is denied. (os error 5)"
Error os_error(uint32_t code);
Error last_os_error();

inline bool is_os_error(const Error& error, OsError::Class what) {
  const auto* os = error.find<OsError>();
  return os && os->what == what;
}

}  // namespace tavrel
