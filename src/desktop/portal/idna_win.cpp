// The system's IDNA conversion.
#include "desktop/portal/idna.hpp"

#include <windows.h>

#include "common/base/os_error.hpp"
#include "common/base/wide_win.hpp"

namespace tavrel::portal {

Result<std::string> domain_to_ascii(std::string_view name) {
  const std::wstring wide = widen(name);
  const int given = static_cast<int>(wide.size());
  const int size = IdnToAscii(0, wide.c_str(), given, nullptr, 0);
  if (size <= 0) return fail(last_os_error());
  std::wstring ascii(static_cast<size_t>(size), L'\0');
  const int written = IdnToAscii(0, wide.c_str(), given, ascii.data(), size);
  if (written <= 0) return fail(last_os_error());
  ascii.resize(static_cast<size_t>(written));
  return narrow(ascii);
}

}  // namespace tavrel::portal
