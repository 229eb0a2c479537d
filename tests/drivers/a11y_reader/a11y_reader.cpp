// Prints, as one line of JSON, the accessible children of the client area of the first window with a given title,
// as a screen reader finds them through MSAA: [{"name":..., "role":..., "x":..., ...}, ...].
#include <windows.h>

#include <oleacc.h>

#include <cstdio>

#include "common/base/json.hpp"
#include "common/base/wide_win.hpp"
#include "common/win/com.hpp"

namespace tavrel {
namespace {

struct Child {
  std::string name;
  std::string role;
  std::optional<std::string> value;
  int64_t x = 0, y = 0, width = 0, height = 0;
  bool focused = false;
  bool checked = false;

  static json::Record<Child> json_record() {
    return {"struct Child",
            {json::required("name", &Child::name), json::required("role", &Child::role),
             json::defaulted("value", &Child::value), json::required("x", &Child::x), json::required("y", &Child::y),
             json::required("width", &Child::width), json::required("height", &Child::height),
             json::required("focused", &Child::focused), json::required("checked", &Child::checked)}};
  }
};

std::string take(BSTR text) {
  if (!text) return {};
  std::string taken = narrow(std::wstring_view(text, SysStringLen(text)));
  SysFreeString(text);
  return taken;
}

std::string role_text(LONG role) {
  wchar_t text[128] = {};
  GetRoleTextW(static_cast<DWORD>(role), text, 128);
  return narrow(text);
}

Result<Child> read_child(IAccessible& parent, LONG id) {
  VARIANT child{};
  child.vt = VT_I4;
  child.lVal = id;
  Child read;
  BSTR name = nullptr;
  TRY(win::check_hr(parent.get_accName(child, &name)), "reading a name");
  read.name = take(name);
  BSTR value = nullptr;
  if (parent.get_accValue(child, &value) == S_OK) read.value = take(value);
  VARIANT role{};
  TRY(win::check_hr(parent.get_accRole(child, &role)), "reading a role");
  read.role = role_text(role.lVal);
  VARIANT state{};
  if (SUCCEEDED(parent.get_accState(child, &state)) && state.vt == VT_I4) {
    read.focused = state.lVal & STATE_SYSTEM_FOCUSED;
    read.checked = state.lVal & STATE_SYSTEM_CHECKED;
  }
  LONG x = 0, y = 0, width = 0, height = 0;
  TRY(win::check_hr(parent.accLocation(&x, &y, &width, &height, child)), "reading a place");
  read.x = x, read.y = y, read.width = width, read.height = height;
  return read;
}

Result<std::vector<Child>> read_window(const std::string& title) {
  HWND hwnd = FindWindowW(nullptr, widen(title).c_str());
  if (!hwnd) return fail("no window is titled {}", title);
  win::ComPtr<IAccessible> client;
  TRY(win::check_hr(AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                               reinterpret_cast<void**>(client.GetAddressOf()))),
      "reaching the window's accessible object");
  LONG count = 0;
  TRY(win::check_hr(client->get_accChildCount(&count)), "counting the children");
  std::vector<Child> children;
  for (LONG id = 1; id <= count; ++id) children.push_back(TRY(read_child(*client.Get(), id)));
  return children;
}

}  // namespace
}  // namespace tavrel

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: a11y_reader TITLE\n", stderr);
    return 2;
  }
  const tavrel::win::Apartment apartment(COINIT_APARTMENTTHREADED);
  auto children = tavrel::read_window(argv[1]);
  if (!children) {
    std::fputs(std::format("Error: {}\n", children.error()).c_str(), stderr);
    return 1;
  }
  std::fputs((tavrel::json::to_text(*children) + "\n").c_str(), stdout);
  return 0;
}
