#include "redirect/files/upload_dialog_win.hpp"

#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <ranges>
#include <string>
#include <string_view>

#include "common/win/com.hpp"

namespace tavrel::files {

namespace {

constexpr DWORD kFolderButton = 1;

using Chosen = std::shared_ptr<std::vector<Path>>;

std::optional<Path> file_system_path(IShellItem* item) {
  PWSTR text = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &text)) || !text) return std::nullopt;
  Path path(text);
  CoTaskMemFree(text);
  return path;
}

bool is_folder(IShellItem* item) {
  SFGAOF attributes = 0;
  return SUCCEEDED(item->GetAttributes(SFGAO_FOLDER | SFGAO_FILESYSTEM, &attributes)) && (attributes & SFGAO_FOLDER) &&
         (attributes & SFGAO_FILESYSTEM);
}

// The folders selected in the view, else the folder the dialog shows, roots left out.
std::vector<Path> folders_to_send(IFileOpenDialog& dialog) {
  std::vector<Path> folders;
  win::ComPtr<IShellItemArray> selected;
  DWORD count = 0;
  if (SUCCEEDED(dialog.GetSelectedItems(&selected)) && selected && SUCCEEDED(selected->GetCount(&count))) {
    for (DWORD at = 0; at < count; ++at) {
      win::ComPtr<IShellItem> item;
      if (FAILED(selected->GetItemAt(at, &item)) || !is_folder(item.Get())) continue;
      if (auto path = file_system_path(item.Get())) folders.push_back(std::move(*path));
    }
  }
  if (folders.empty()) {
    win::ComPtr<IShellItem> shown;
    if (SUCCEEDED(dialog.GetFolder(&shown)) && shown) {
      if (auto path = file_system_path(shown.Get())) folders.push_back(std::move(*path));
    }
  }
  std::erase_if(folders, is_drive_or_share_root);
  return folders;
}

// The dialog's callbacks, on the dialog's own thread. Only the folder button does anything.
class DialogEvents final : public IFileDialogEvents, public IFileDialogControlEvents {
 public:
  explicit DialogEvents(Chosen chosen) : chosen_(std::move(chosen)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (id == IID_IUnknown || id == IID_IFileDialogEvents) {
      *out = static_cast<IFileDialogEvents*>(this);
    } else if (id == IID_IFileDialogControlEvents) {
      *out = static_cast<IFileDialogControlEvents*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;  // COM's own lifetime: the last Release ends the object
    return left;
  }

  HRESULT STDMETHODCALLTYPE OnFileOk(IFileDialog*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnFolderChanging(IFileDialog*, IShellItem*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnFolderChange(IFileDialog*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnSelectionChange(IFileDialog*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnShareViolation(IFileDialog*, IShellItem*,
                                             FDE_SHAREVIOLATION_RESPONSE* response) override {
    if (response) *response = FDESVR_DEFAULT;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnTypeChange(IFileDialog*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnOverwrite(IFileDialog*, IShellItem*, FDE_OVERWRITE_RESPONSE* response) override {
    if (response) *response = FDEOR_DEFAULT;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE OnItemSelected(IFileDialogCustomize*, DWORD, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnButtonClicked(IFileDialogCustomize* customize, DWORD control) override {
    if (control != kFolderButton) return S_OK;
    win::ComPtr<IFileOpenDialog> dialog;
    if (const HRESULT got = customize->QueryInterface(IID_PPV_ARGS(&dialog)); FAILED(got)) return got;
    auto folders = folders_to_send(*dialog.Get());
    if (folders.empty()) return S_OK;  // the dialog stays open
    *chosen_ = std::move(folders);
    return dialog->Close(S_OK);
  }
  HRESULT STDMETHODCALLTYPE OnCheckButtonToggled(IFileDialogCustomize*, DWORD, BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnControlActivating(IFileDialogCustomize*, DWORD) override { return S_OK; }

 private:
  ~DialogEvents() = default;

  Chosen chosen_;
  std::atomic<ULONG> references_ = 1;
};

// Every path the person chose with OK, in the dialog's order; one whose path cannot be read is left out.
Result<std::vector<Path>> chosen_with_ok(IFileOpenDialog& dialog) {
  win::ComPtr<IShellItemArray> results;
  TRY(win::check_hr(dialog.GetResults(&results)), "reading the chosen files");
  DWORD count = 0;
  TRY(win::check_hr(results->GetCount(&count)), "counting the chosen files");
  std::vector<Path> paths;
  for (DWORD at = 0; at < count; ++at) {
    win::ComPtr<IShellItem> item;
    if (FAILED(results->GetItemAt(at, &item))) continue;
    if (auto path = file_system_path(item.Get())) paths.push_back(std::move(*path));
  }
  return paths;
}

Result<std::vector<Path>> show_dialog(const std::optional<Path>& start_in) {
  auto chosen = std::make_shared<std::vector<Path>>();
  win::ComPtr<IFileOpenDialog> dialog;
  TRY(win::check_hr(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog))),
      "creating the file dialog");
  FILEOPENDIALOGOPTIONS options = 0;
  TRY(win::check_hr(dialog->GetOptions(&options)), "reading the dialog's options");
  TRY(win::check_hr(dialog->SetOptions(options | FOS_FORCEFILESYSTEM | FOS_ALLOWMULTISELECT | FOS_PATHMUSTEXIST |
                                       FOS_FILEMUSTEXIST)),
      "setting the dialog's options");
  TRY(win::check_hr(dialog->SetTitle(kUploadDialogTitle)), "titling the dialog");
  TRY(win::check_hr(dialog->SetOkButtonLabel(L"Upload")), "labelling the dialog's button");
  win::ComPtr<IFileDialogCustomize> customize;
  TRY(win::check_hr(dialog.As(&customize)), "customising the dialog");
  TRY(win::check_hr(customize->AddPushButton(kFolderButton, L"Upload This Folder")), "adding the folder button");
  if (start_in) {
    win::ComPtr<IShellItem> folder;
    TRY(win::check_hr(SHCreateItemFromParsingName(start_in->c_str(), nullptr, IID_PPV_ARGS(&folder))),
        "finding the starting folder");
    TRY(win::check_hr(dialog->SetFolder(folder.Get())), "opening the starting folder");
  }
  win::ComPtr<IFileDialogEvents> events;
  events.Attach(new DialogEvents(chosen));  // COM's own count owns it from here
  DWORD cookie = 0;
  TRY(win::check_hr(dialog->Advise(events.Get(), &cookie)), "listening to the dialog");
  const HRESULT shown = dialog->Show(nullptr);
  std::ignore = dialog->Unadvise(cookie);
  if (!chosen->empty()) return std::move(*chosen);
  if (SUCCEEDED(shown)) return chosen_with_ok(*dialog.Get());
  return std::vector<Path>{};  // cancelled or closed
}

}  // namespace

bool is_drive_or_share_root(const Path& path) {
  if (!path.has_relative_path() || !path.has_filename()) return true;  // C:\, C: or a root with its last separator
  // A share's root names the server and the share and nothing below: \\server\share, or \\?\UNC\server\share.
  // The path library reads no server out of these, so the text is taken apart here.
  std::wstring text = path.wstring();
  std::ranges::replace(text, L'/', L'\\');
  std::wstring_view rest = text;
  if (rest.starts_with(L"\\\\?\\UNC\\")) {
    rest.remove_prefix(8);
  } else if (rest.starts_with(L"\\\\") && !rest.starts_with(L"\\\\?\\") && !rest.starts_with(L"\\\\.\\")) {
    rest.remove_prefix(2);
  } else {
    return false;
  }
  size_t names = 0;
  for (const auto part : std::views::split(rest, L'\\')) names += std::ranges::empty(part) ? 0 : 1;
  return names <= 2;
}

Result<std::vector<Path>> pick_files_and_folders(const std::optional<Path>& start_in) {
  const HRESULT entered = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (FAILED(entered)) return fail(os_error(static_cast<uint32_t>(entered)));
  auto picked = show_dialog(start_in);
  CoUninitialize();
  return picked;
}

}  // namespace tavrel::files
