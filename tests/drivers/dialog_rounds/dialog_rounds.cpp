// Opens the system's file-open dialog and cancels it, round after round, pausing so that the handle probe can count
// this process: after one round it prints "warm" and waits for a line on its input, after ROUNDS more it prints
// "done" and waits again. "fresh" gives each round a new thread that enters and leaves an apartment of its own, as
// the viewer's prompts do; "one" runs every round on one long-lived apartment thread. Nothing else runs here, so
// what the rounds leave behind is the platform's.
#include <windows.h>

#include <shobjidl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "common/win/com.hpp"

using namespace tavrel;

namespace {

constexpr wchar_t kTitle[] = L"Dialog round";

// Shows the dialog until it is cancelled, on a thread that is in an apartment.
void show_dialog() {
  win::ComPtr<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog))) ||
      FAILED(dialog->SetTitle(kTitle))) {
    std::fputs("the dialog would not open\n", stderr);
    std::exit(1);
  }
  std::ignore = dialog->Show(nullptr);
}

void fresh_round() {
  std::jthread([] {
    const win::Apartment apartment(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    show_dialog();
  }).join();
}

void say_and_wait(const char* word) {
  std::printf("%s\n", word);
  std::fflush(stdout);
  char line[16];
  std::ignore = std::fgets(line, sizeof line, stdin);
}

template <class Round>
void both_phases(int rounds, Round round) {
  round();
  say_and_wait("warm");
  for (int at = 0; at < rounds; ++at) round();
  say_and_wait("done");
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc == 3 ? std::atoi(argv[1]) : 0;
  const std::string_view mode = argc == 3 ? argv[2] : "";
  if (rounds <= 0 || (mode != "fresh" && mode != "one")) {
    std::fputs("usage: dialog_rounds ROUNDS fresh|one\n", stderr);
    return 2;
  }
  // Cancels each dialog as it appears, as a person pressing Cancel would.
  const std::jthread canceller([](const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      if (HWND dialog = FindWindowW(nullptr, kTitle)) PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
      Sleep(20);
    }
  });
  if (mode == "fresh") {
    both_phases(rounds, fresh_round);
  } else {
    std::jthread([rounds] {
      const win::Apartment apartment(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
      both_phases(rounds, show_dialog);
    }).join();
  }
  return 0;
}
