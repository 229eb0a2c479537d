#include "redirect/files/windows_front_end.hpp"

#include <windows.h>

#include <commdlg.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <atomic>
#include <condition_variable>
#include <format>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "common/base/log.hpp"
#include "common/base/process.hpp"
#include "common/base/text.hpp"
#include "common/base/wide_win.hpp"
#include "common/settings/settings_file.hpp"
#include "common/win/com.hpp"
#include "redirect/files/dialog_apartment_win.hpp"
#include "redirect/files/download_marks.hpp"
#include "redirect/files/transfer_status.hpp"
#include "redirect/files/upload_dialog_win.hpp"

namespace tavrel::files {

namespace {

constexpr log::Target kLog{"vesk_client::files"};

// Internet zone: Windows asks before it runs or opens what carries it.
constexpr std::string_view kZoneMark = "[ZoneTransfer]\r\nZoneId=3\r\n";

constexpr wchar_t kPromptTitle[] = L"From the desktop";

std::string save_question(const event::AskToSave& offer, const std::optional<Path>& downloads) {
  const std::string what =
      offer.folder ? std::format("the folder {} ({} files, {})", offer.name, offer.files, human_size(offer.size))
                   : std::format("{} ({})", offer.name, human_size(offer.size));
  const std::string where = downloads ? path_text(*downloads) : std::string("your Downloads folder");
  return std::format("The desktop wants to send you {}. Save it in {}?", what, where);
}

// "Save As...": the folder the person picks instead, none when they close the chooser.
std::optional<Path> choose_folder() {
  const win::Apartment apartment(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  win::ComPtr<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog)))) {
    return std::nullopt;
  }
  FILEOPENDIALOGOPTIONS options = 0;
  if (FAILED(dialog->GetOptions(&options)) ||
      FAILED(dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM))) {
    return std::nullopt;
  }
  std::ignore = dialog->SetTitle(L"Save it to");
  win::ComPtr<IShellItem> item;
  if (FAILED(dialog->Show(nullptr)) || FAILED(dialog->GetResult(&item))) return std::nullopt;
  PWSTR text = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &text)) || !text) return std::nullopt;
  Path folder(text);
  CoTaskMemFree(text);
  return folder;
}

void mark_received(const Path& item) {
  for (Path mark : paths_to_mark(item)) {
    mark += L":Zone.Identifier";
    if (auto marked = write_file(mark, bytes_of(kZoneMark)); !marked) {
      kLog.warn("files: could not mark a download as from another computer", {{"error", marked.error()}});
    }
  }
}

// The item's folder in the file browser, with the item selected.
Result<> select_in_file_browser(const Path& path) {
  const win::Apartment apartment(COINIT_APARTMENTTHREADED);
  PIDLIST_ABSOLUTE item = nullptr;
  TRY(win::check_hr(SHParseDisplayName(path.c_str(), nullptr, &item, 0, nullptr)), "finding the saved item");
  const HRESULT shown = SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
  CoTaskMemFree(item);
  return win::check_hr(shown);
}

// The upload dialog, else the files-only chooser; `chosen` gets each path picked, in order.
void pick_and_send(const std::function<void(Path)>& chosen) {
  auto picked = pick_files_and_folders(std::nullopt);
  if (picked) {
    for (Path& path : *picked) chosen(std::move(path));
    return;
  }
  kLog.warn("files: the upload dialog would not open; asking for files alone", {{"error", picked.error()}});
  std::wstring names(32 * 1024, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.lpstrFile = names.data();
  dialog.nMaxFile = static_cast<DWORD>(names.size());
  dialog.lpstrTitle = kUploadDialogTitle;
  dialog.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR;
  if (!GetOpenFileNameW(&dialog)) return;
  // One name: the whole path. Several: the folder, then each name, each ended by a zero.
  const std::wstring first(names.c_str());
  const wchar_t* next = names.c_str() + first.size() + 1;
  if (*next == L'\0') return chosen(Path(first));
  for (; *next != L'\0'; next += std::wcslen(next) + 1) chosen(Path(first) / next);
}

constexpr auto kNoticeShows = std::chrono::seconds(10);

// "File saved" as a balloon from the notification area, for a while or until the program ends. Its icon needs a
// window, which is a message-only one of this thread's own.
Result<> notify_saved(const std::string& name, const std::stop_token& stop) {
  HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!owner) return fail(last_os_error());
  NOTIFYICONDATAW icon{};
  icon.cbSize = sizeof(icon);
  icon.hWnd = owner;
  icon.uID = 1;
  icon.uFlags = NIF_ICON | NIF_TIP | NIF_INFO;
  icon.hIcon = LoadIconW(nullptr, IDI_INFORMATION);
  icon.dwInfoFlags = NIIF_INFO;
  wcsncpy_s(icon.szTip, L"Tavrel", _TRUNCATE);
  wcsncpy_s(icon.szInfoTitle, L"File saved", _TRUNCATE);
  wcsncpy_s(icon.szInfo, widen(name).c_str(), _TRUNCATE);
  if (!Shell_NotifyIconW(NIM_ADD, &icon)) {
    DestroyWindow(owner);
    return fail("the notification area took no icon");
  }
  std::mutex mutex;
  std::condition_variable_any until;
  std::unique_lock lock(mutex);
  until.wait_for(lock, stop, kNoticeShows, [] { return false; });
  Shell_NotifyIconW(NIM_DELETE, &icon);
  DestroyWindow(owner);
  return {};
}

class WindowsFrontEnd final : public FileFrontEnd {
 public:
  WindowsFrontEnd() = default;

  ~WindowsFrontEnd() override {
    std::vector<Prompt> prompts;
    {
      const std::scoped_lock lock(mutex_);
      for (const auto& [id, thread] : open_) close_prompt(thread);
      prompts.swap(prompts_);
    }
    dialogs_.stop();  // first: a question may wait for its Save As chooser
  }  // each prompt's thread is joined here

  // Several prompts can be open at once under one title: each is found again by the thread that shows it.
  void ask_to_save(const event::AskToSave& offer, SaveAnswer answer) override {
    const std::scoped_lock lock(mutex_);
    open_.emplace(offer.id, 0);
    const bool started = launch("file-question", [this, id = offer.id, offer, answer = std::move(answer)] {
      const std::string text = save_question(offer, download_folder());  // the folder as the settings now say
      {
        const std::scoped_lock shown(mutex_);
        if (auto found = open_.find(id); found != open_.end()) found->second = GetCurrentThreadId();
      }
      // Yes, No and Cancel stand for Save, Save As... and Don't Save, in that order.
      const int chosen = MessageBoxW(nullptr, widen(text).c_str(), kPromptTitle,
                                     MB_YESNOCANCEL | MB_ICONINFORMATION | MB_SETFOREGROUND | MB_TOPMOST);
      if (chosen == IDYES) {
        answer(true, std::nullopt);
      } else if (chosen == IDNO) {
        std::optional<Path> folder;
        dialogs_.run([&folder] { folder = choose_folder(); });
        const bool accept = folder.has_value();
        answer(accept, std::move(folder));
      } else {
        answer(false, std::nullopt);
      }
      const std::scoped_lock closed(mutex_);
      open_.erase(id);
    });
    if (!started) {
      open_.erase(offer.id);  // the offer stays unanswered
      kLog.warn("files: could not ask about a file", {{"id", offer.id}});
    }
  }

  void withdraw(uint64_t id) override {
    const std::scoped_lock lock(mutex_);
    if (auto found = open_.find(id); found != open_.end()) close_prompt(found->second);
  }

  void saved(const event::Finished& finished) override {
    if (!finished.path) return;
    kLog.info("File saved", {{"name", finished.final_name}, {"path", path_text(*finished.path)}});
    const std::scoped_lock lock(mutex_);
    // A received folder is walked for its marks on the notice's thread, off the session's runtime.
    const bool started = launch("file-notice", [path = *finished.path](std::stop_token stop) {
      mark_received(path);
      if (auto shown = notify_saved(path_text(path.filename()), stop); !shown) {
        kLog.info("files: no system notification", {{"error", shown.error()}});
      }
    });
    if (!started) kLog.warn("files: could not send a notification", {{"name", finished.final_name}});
  }

  // One upload dialog at a time, since the dialogs share a thread: asking again brings the open one to the front.
  void pick_files(std::function<void(Path)> chosen) override {
    if (picking_.exchange(true)) {
      kLog.info("files: the upload dialog is open already");
      if (HWND open = FindWindowW(nullptr, kUploadDialogTitle)) SetForegroundWindow(open);
      return;
    }
    const bool posted = dialogs_.post([this, chosen = std::move(chosen)] {
      pick_and_send(chosen);
      picking_.store(false);
    });
    if (!posted) picking_.store(false);
  }

  // The shell's own call, with the path as a path: nothing the peer named reaches a command line.
  void show(const Path& path) override {
    dialogs_.post([path] {
      if (auto shown = select_in_file_browser(path); !shown) {
        kLog.warn("files: could not open the file browser", {{"error", shown.error()}});
      }
    });
  }

  void failed(uint64_t id, const std::string& text) override {
    kLog.info("files: not saved", {{"id", id}, {"why", text}});
  }

 private:
  // The prompt answers Don't Save by itself; its late answer then finds no offer waiting. Its box is the one
  // window of its thread; a thread not yet showing it (0) closes nothing, as the box is not there to close.
  static void close_prompt(DWORD thread) {
    if (thread == 0) return;
    EnumThreadWindows(
        thread,
        [](HWND window, LPARAM) -> BOOL {
          PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
          return TRUE;
        },
        0);
  }

  // A prompt's thread, and whether its work is over, so that the next prompt joins it.
  struct Prompt {
    std::shared_ptr<std::atomic<bool>> over;
    std::jthread thread;
  };

  // Starts a prompt on a thread of its own, under mutex_; false when the thread could not start. The prompts that
  // have ended are joined first: an ended thread that nobody joins keeps its handle, one more for every question
  // and upload of a long session.
  template <class Work>
  bool launch(const char* name, Work work) {
    std::erase_if(prompts_, [](const Prompt& prompt) { return prompt.over->load(); });
    auto over = std::make_shared<std::atomic<bool>>(false);
    try {
      prompts_.push_back({over, std::jthread([over, name, work = std::move(work)](std::stop_token stop) mutable {
                            name_this_thread(name);
                            if constexpr (std::is_invocable_v<Work&, std::stop_token>) {
                              work(std::move(stop));
                            } else {
                              work();
                            }
                            over->store(true);
                          })});
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

  std::mutex mutex_;
  std::map<uint64_t, DWORD> open_;  // open prompts by offer, with the thread that shows each (0 until it does)
  std::vector<Prompt> prompts_;
  // The upload dialog, the Save As chooser and the shell's folder view share one apartment that lasts.
  std::atomic<bool> picking_ = false;  // an upload dialog is open or about to be
  DialogApartment dialogs_;
};

}  // namespace

std::optional<Path> download_folder() {
  if (auto chosen = settings::load().download_folder) return to_path(*chosen);
  PWSTR folder = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_CREATE, nullptr, &folder))) {
    CoTaskMemFree(folder);
    return std::nullopt;
  }
  Path path(folder);
  CoTaskMemFree(folder);
  return path;
}

std::shared_ptr<FileFrontEnd> windows_file_front_end() { return std::make_shared<WindowsFrontEnd>(); }

}  // namespace tavrel::files
