// Prints the menu bar of the first window with a given title, one entry a line: the bar's title and the entry's
// whole label, tab and shortcut text included, as Windows holds them ("&Devices" TAB "Upload..." TAB "Ctrl+Alt+U").
// Submenus follow their entry, their titles joined with " > ". Exits 1 while there is no such window or bar.
#include <windows.h>

#include <cstdio>
#include <string>

#include "common/base/wide_win.hpp"

namespace {

std::string label_of(HMENU menu, UINT at) {
  std::wstring text(512, L'\0');
  text.resize(static_cast<size_t>(GetMenuStringW(menu, at, text.data(), static_cast<int>(text.size()), MF_BYPOSITION)));
  return tavrel::narrow(text);
}

void print(HMENU menu, const std::string& path) {
  const int count = GetMenuItemCount(menu);
  for (int at = 0; at < count; ++at) {
    const std::string label = label_of(menu, static_cast<UINT>(at));
    if (label.empty()) continue;  // a separator
    std::printf("%s\t%s\n", path.c_str(), label.c_str());
    if (HMENU sub = GetSubMenu(menu, at)) print(sub, path + " > " + label.substr(0, label.find('\t')));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: menu_labels TITLE\n", stderr);
    return 2;
  }
  HWND window = FindWindowW(nullptr, tavrel::widen(argv[1]).c_str());
  HMENU bar = window ? GetMenu(window) : nullptr;
  if (!bar || GetMenuItemCount(bar) <= 0) return 1;
  for (int at = 0; at < GetMenuItemCount(bar); ++at) {
    if (HMENU sub = GetSubMenu(bar, at)) print(sub, label_of(bar, static_cast<UINT>(at)));
  }
  return 0;
}
