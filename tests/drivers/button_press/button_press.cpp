// Presses the push button with a given label in the first window with a given title, wherever the button lies among
// the window's descendants, as a person's click would: for dialogs whose controls a screen reader cannot reach.
#include <windows.h>

#include <cstdio>
#include <string>

#include "common/base/wide_win.hpp"

namespace {

struct Search {
  std::wstring label;
  HWND found = nullptr;
};

BOOL CALLBACK look_at(HWND child, LPARAM param) {
  auto& search = *reinterpret_cast<Search*>(param);
  wchar_t kind[16] = {};
  GetClassNameW(child, kind, 16);
  std::wstring text(256, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(child, text.data(), static_cast<int>(text.size()))));
  if (std::wstring_view(kind) == L"Button" && text == search.label && IsWindowVisible(child)) {
    search.found = child;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: button_press TITLE LABEL\n", stderr);
    return 2;
  }
  HWND window = FindWindowW(nullptr, tavrel::widen(argv[1]).c_str());
  if (!window) return 1;
  Search search{tavrel::widen(argv[2])};
  EnumChildWindows(window, look_at, reinterpret_cast<LPARAM>(&search));
  if (!search.found) return 1;
  PostMessageW(search.found, BM_CLICK, 0, 0);
  return 0;
}
