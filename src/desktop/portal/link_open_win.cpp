#include <windows.h>

#include <shellapi.h>

#include "common/base/wide_win.hpp"
#include "desktop/portal/links.hpp"

namespace tavrel::portal {

Result<> open_in_browser(const OpenableLink& link) {
  const std::wstring target = widen(link.link);
  const auto done =
      reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (done > 32) return {};
  if (link.kind == LinkKind::Dcv) return fail("Windows could not open the DCV link. Is the DCV client installed?");
  return fail("Windows could not open the browser.");
}

}  // namespace tavrel::portal
