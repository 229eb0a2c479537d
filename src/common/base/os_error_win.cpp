#include "common/base/os_error.hpp"

#include <windows.h>

#include "common/base/text.hpp"

namespace tavrel {
namespace {

OsError::Class classify(uint32_t code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return OsError::NotFound;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return OsError::AlreadyExists;
    case ERROR_ACCESS_DENIED:
    case ERROR_DELETE_PENDING:
      return OsError::AccessDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return OsError::DiskFull;
    default:
      return OsError::Other;
  }
}

}  // namespace

Error os_error(uint32_t code) {
  wchar_t buffer[1024];
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                      buffer, std::size(buffer), nullptr);
  const std::string words = length ? to_utf8(std::u16string(buffer, buffer + length)) : "Unknown error.";
  // An HRESULT is only recognisable in hexadecimal.
  const std::string number = code <= 0xFFFF ? std::format("os error {}", code) : std::format("0x{:08X}", code);
  return {OsError{code, classify(code)}, std::format("{} ({})", trim(words), number)};
}

Error last_os_error() { return os_error(GetLastError()); }

}  // namespace tavrel
