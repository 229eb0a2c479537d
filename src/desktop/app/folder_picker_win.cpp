#include "desktop/app/folder_picker_win.hpp"

#include <shobjidl.h>

#include "common/base/wide_win.hpp"
#include "common/win/com.hpp"

namespace tavrel::app {

Result<std::optional<Path>> pick_folder(HWND owner, std::string_view title) {
  win::ComPtr<IFileOpenDialog> dialog;
  TRY(win::check_hr(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog))),
      "could not make the folder picker");
  FILEOPENDIALOGOPTIONS options = 0;
  TRY(win::check_hr(dialog->GetOptions(&options)), "could not read the folder picker's options");
  TRY(win::check_hr(dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM)),
      "could not set the folder picker's options");
  TRY(win::check_hr(dialog->SetTitle(widen(title).c_str())), "could not title the folder picker");
  const HRESULT shown = dialog->Show(owner);
  if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::optional<Path>{};
  TRY(win::check_hr(shown), "the folder picker failed");
  win::ComPtr<IShellItem> item;
  TRY(win::check_hr(dialog->GetResult(&item)), "the folder picker gave no folder");
  PWSTR chosen = nullptr;
  TRY(win::check_hr(item->GetDisplayName(SIGDN_FILESYSPATH, &chosen)), "the chosen folder has no path");
  Path path(chosen);
  CoTaskMemFree(chosen);
  return std::optional<Path>(std::move(path));
}

}  // namespace tavrel::app
