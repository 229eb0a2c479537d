#include "common/win/system_version.hpp"

#include <windows.h>

#include "common/win/library.hpp"

namespace tavrel::win {

SystemVersion system_version() {
  // RtlGetVersion answers the truth; GetVersionEx answers what the program's manifest claims to know.
  using RtlGetVersion = LONG WINAPI(OSVERSIONINFOW*);
  const auto ntdll = Library::load_system(L"ntdll.dll");
  if (!ntdll) return {};
  auto* get_version = ntdll->find<RtlGetVersion>("RtlGetVersion");
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  if (!get_version || get_version(&info) != 0) return {};
  return {.major = info.dwMajorVersion, .build = info.dwBuildNumber};
}

}  // namespace tavrel::win
