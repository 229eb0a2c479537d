#include "redirect/files/windows_front_end.hpp"

#include <windows.h>

#include <commdlg.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <format>
#include <functional>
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
  for (const Path& path : paths_to_mark(item)) {
    if (auto marked = write_mark(path); !marked) {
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

// Calls `made` with each dialog this thread makes while the watch lasts, as the system makes it, before it shows.
// A quiet watch also keeps the dialog from taking the keyboard as it comes up: the person may be typing in a session
// window, whose host sees each key and can time an offer just before an Enter or a "y". For its first second the
// dialog is refused every activation that is not a click on it; from then on Alt+Tab reaches it as well.
class DialogWatch {
 public:
  static constexpr auto kQuietFor = std::chrono::seconds(1);
  static constexpr UINT_PTR kQuietTimer = 0x7A51;  // a dialog's own timers take small ids

  DialogWatch(std::function<void(HWND)> made, bool quiet) : made_(std::move(made)), quiet_(quiet) {
    watching_ = this;
    hook_ = SetWindowsHookExW(WH_CBT, on_event, nullptr, GetCurrentThreadId());
    if (!hook_) kLog.warn("files: a withdrawn offer may leave its question open", {{"error", last_os_error()}});
  }
  ~DialogWatch() {
    if (hook_) UnhookWindowsHookEx(hook_);
    watching_ = nullptr;
  }
  DialogWatch(const DialogWatch&) = delete;
  DialogWatch& operator=(const DialogWatch&) = delete;

 private:
  static LRESULT CALLBACK on_event(int code, WPARAM wparam, LPARAM lparam) {
    DialogWatch* watch = watching_;
    if (code == HCBT_CREATEWND && watch) {
      const auto* made = reinterpret_cast<const CBT_CREATEWNDW*>(lparam);
      auto* window = reinterpret_cast<HWND>(wparam);
      wchar_t kind[16] = {};
      // The thread may make other windows of its own, such as one for the input method.
      if (!(made->lpcs->style & WS_CHILD) && GetClassNameW(window, kind, 16) && std::wstring_view(kind) == L"#32770") {
        watch->dialog_ = window;
        watch->quiet_until_ = std::chrono::steady_clock::now() + kQuietFor;
        if (watch->quiet_) keep_quiet(window);
        watch->made_(window);
      }
    }
    if (code == HCBT_ACTIVATE && watch && watch->keeps_quiet(reinterpret_cast<HWND>(wparam), lparam)) return 1;
    return CallNextHookEx(nullptr, code, wparam, lparam);
  }

  // Marked as a window that takes no activation of its own accord, which a window manager heeds too, until the
  // timer takes the mark off again.
  static void keep_quiet(HWND window) {
    SetWindowLongPtrW(window, GWL_EXSTYLE, GetWindowLongPtrW(window, GWL_EXSTYLE) | WS_EX_NOACTIVATE);
    SetTimer(window, kQuietTimer, static_cast<UINT>(std::chrono::milliseconds(kQuietFor).count()), end_quiet);
  }
  static void CALLBACK end_quiet(HWND window, UINT, UINT_PTR timer, DWORD) {
    KillTimer(window, timer);
    SetWindowLongPtrW(window, GWL_EXSTYLE, GetWindowLongPtrW(window, GWL_EXSTYLE) & ~LONG_PTR{WS_EX_NOACTIVATE});
  }

  bool keeps_quiet(HWND window, LPARAM lparam) const {
    const auto* activation = reinterpret_cast<const CBTACTIVATESTRUCT*>(lparam);
    return quiet_ && window == dialog_ && !(activation && activation->fMouse) &&
           std::chrono::steady_clock::now() < quiet_until_;
  }

  static thread_local inline DialogWatch* watching_ = nullptr;
  std::function<void(HWND)> made_;
  bool quiet_ = false;
  HWND dialog_ = nullptr;
  std::chrono::steady_clock::time_point quiet_until_;
  HHOOK hook_ = nullptr;
};

class WindowsFrontEnd final : public FileFrontEnd {
 public:
  WindowsFrontEnd() = default;

  ~WindowsFrontEnd() override {
    std::vector<Prompt> prompts;
    {
      const std::scoped_lock lock(mutex_);
      for (auto& [serial, asking] : open_) take_back(asking);
      prompts.swap(prompts_);
    }
    dialogs_.stop();  // first: a question may wait for its Save As chooser
  }  // each prompt's thread is joined here

  // Several prompts can be open at once under one title, even for one offer id: each has a serial of its own, and
  // its box is found again as the window its thread made.
  void ask_to_save(const event::AskToSave& offer, SaveAnswer answer) override {
    const std::scoped_lock lock(mutex_);
    const uint64_t serial = next_serial_++;
    open_.emplace(serial, Asking{.offer = offer.id});
    const bool started = launch("file-question", [this, serial, offer, answer = std::move(answer)] {
      ask(serial, offer, answer);
      const std::scoped_lock closed(mutex_);
      open_.erase(serial);
    });
    if (!started) {
      open_.erase(serial);  // the offer stays unanswered
      kLog.warn("files: could not ask about a file", {{"id", offer.id}});
    }
  }

  void withdraw(uint64_t id) override {
    const std::scoped_lock lock(mutex_);
    for (auto& [serial, asking] : open_) {
      if (asking.offer == id) take_back(asking);
    }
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
  // It is found as the window its thread made, not by its title, which any program's window can carry.
  void pick_files(std::function<void(Path)> chosen) override {
    if (picking_.exchange(true)) {
      kLog.info("files: the upload dialog is open already");
      HWND open = nullptr;
      {
        const std::scoped_lock lock(mutex_);
        open = upload_box_;
      }
      if (open) SetForegroundWindow(open);  // outside the lock: the dialog's thread may be waiting for it
      return;
    }
    const bool posted = dialogs_.post([this, chosen = std::move(chosen)] {
      {
        const DialogWatch watch(
            [this](HWND box) {
              const std::scoped_lock lock(mutex_);
              if (!upload_box_) upload_box_ = box;
            },
            false);
        pick_and_send(chosen);
      }
      {
        const std::scoped_lock lock(mutex_);
        upload_box_ = nullptr;  // gone: its handle may name another window later
      }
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
  // One open question: the offer it asks about, its box or folder chooser while one shows, and whether the offer
  // went away.
  struct Asking {
    uint64_t offer = 0;
    HWND box = nullptr;
    bool withdrawn = false;
  };

  // The prompt answers Don't Save by itself; its late answer then finds no offer waiting. A box not made yet is
  // closed as it is made, and a question not yet asked is never shown.
  static void take_back(Asking& asking) {
    asking.withdrawn = true;
    if (asking.box) PostMessageW(asking.box, WM_COMMAND, IDCANCEL, 0);
  }

  // The question's thread. The folder is read once: the folder the question names is the one a Yes saves in, even
  // when the settings change while the box shows.
  void ask(uint64_t serial, const event::AskToSave& offer, const SaveAnswer& answer) {
    const std::optional<Path> folder = download_folder();
    const std::wstring text = widen(save_question(offer, folder));
    if (withdrawn(serial)) return answer(false, std::nullopt);
    int chosen = 0;
    {
      const DialogWatch watch([this, serial](HWND box) { found(serial, box); }, true);
      // Yes, No and Cancel stand for Save, Save As... and Don't Save, in that order. Don't Save is the default, and
      // the box stays on top without taking the keyboard, so that no key meant for the desktop answers it.
      chosen = MessageBoxW(nullptr, text.c_str(), kPromptTitle,
                           MB_YESNOCANCEL | MB_ICONINFORMATION | MB_DEFBUTTON3 | MB_TOPMOST);
      gone(serial);
    }
    // An answer given just as the offer went saves nothing: the desktop may offer something else under its id.
    if (withdrawn(serial)) return answer(false, std::nullopt);
    if (chosen == IDYES) {
      answer(true, folder);
    } else if (chosen == IDNO) {
      // The folder chooser is taken back as the box is: closed when the offer goes while it shows, never shown when
      // it went while the chooser waited for the upload dialog's thread.
      std::optional<Path> picked;
      dialogs_.run([this, serial, &picked] {
        const DialogWatch watch([this, serial](HWND chooser) { found(serial, chooser); }, false);
        if (withdrawn(serial)) return;
        picked = choose_folder();
        gone(serial);
      });
      if (withdrawn(serial)) picked.reset();  // as for the box's answer
      const bool accept = picked.has_value();
      answer(accept, std::move(picked));
    } else {
      answer(false, std::nullopt);
    }
  }

  // The question's window is recorded as it is made, under the lock, so that a withdraw either finds it or has
  // already marked it to be closed.
  void found(uint64_t serial, HWND window) {
    const std::scoped_lock lock(mutex_);
    Asking& asking = open_.at(serial);
    if (asking.box) return;
    asking.box = window;
    if (asking.withdrawn) PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
  }
  void gone(uint64_t serial) {
    const std::scoped_lock lock(mutex_);
    open_.at(serial).box = nullptr;  // its handle may name another window later
  }
  bool withdrawn(uint64_t serial) {
    const std::scoped_lock lock(mutex_);
    return open_.at(serial).withdrawn;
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
  std::map<uint64_t, Asking> open_;  // open questions by serial
  uint64_t next_serial_ = 0;
  std::vector<Prompt> prompts_;
  // The upload dialog, the Save As chooser and the shell's folder view share one apartment that lasts.
  std::atomic<bool> picking_ = false;  // an upload dialog is open or about to be
  HWND upload_box_ = nullptr;          // the upload dialog's window while it shows, under mutex_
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
