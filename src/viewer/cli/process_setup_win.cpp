#include "viewer/cli/process_setup.hpp"

#include <windows.h>

#include <shobjidl.h>

#include "common/win/com.hpp"

namespace tavrel::cli {

Result<> set_taskbar_identity() {
  return win::check_hr(SetCurrentProcessExplicitAppUserModelID(L"TavrelStream.Tavrel"));
}

}  // namespace tavrel::cli
