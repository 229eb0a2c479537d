#include "common/ui/accessible_window.hpp"

#include <oleacc.h>

// Only __uuidof: oleacc's import library gives IID_IAccessible as a code thunk, not as the identifier.

#include <atomic>

#include "common/base/wide_win.hpp"
#include "common/win/com.hpp"

namespace tavrel::ui {
namespace {

LONG msaa_role(Role role) {
  switch (role) {
    case Role::Button:
      return ROLE_SYSTEM_PUSHBUTTON;
    case Role::CheckBox:
      return ROLE_SYSTEM_CHECKBUTTON;
    case Role::TextBox:
      return ROLE_SYSTEM_TEXT;
    case Role::Text:
      return ROLE_SYSTEM_STATICTEXT;
    case Role::Heading:
      return ROLE_SYSTEM_STATICTEXT;
    case Role::ListItem:
      return ROLE_SYSTEM_LISTITEM;
    case Role::Status:
      return ROLE_SYSTEM_INDICATOR;
    case Role::Dialog:
      return ROLE_SYSTEM_DIALOG;
    case Role::Link:
      return ROLE_SYSTEM_LINK;
  }
  return ROLE_SYSTEM_CLIENT;
}

BSTR bstr(std::string_view text) {
  const std::wstring wide = widen(text);
  return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

}  // namespace

// The client area's IAccessible. Its children are simple elements, numbered from 1 in the list's order.
class AccessibleRoot final : public IAccessible {
 public:
  AccessibleRoot(HWND hwnd, const AccessibleList& list) : hwnd_(hwnd), list_(&list) {}

  void disconnect() { list_ = nullptr; }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (!object) return E_POINTER;
    if (id == __uuidof(IUnknown) || id == __uuidof(IDispatch) || id == __uuidof(IAccessible)) {
      *object = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  // IDispatch: readers use the IAccessible methods directly.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    if (!list_) return RPC_E_DISCONNECTED;
    return AccessibleObjectFromWindow(hwnd_, static_cast<DWORD>(OBJID_WINDOW), __uuidof(IDispatch),
                                      reinterpret_cast<void**>(parent));
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
    if (!list_) return RPC_E_DISCONNECTED;
    *count = static_cast<LONG>(list_->shown().size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
    *object = nullptr;
    return entry(child) ? S_FALSE : E_INVALIDARG;  // children are simple elements, not objects of their own
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    *name = nullptr;
    if (!list_) return RPC_E_DISCONNECTED;
    if (is_self(child)) {
      wchar_t title[256];
      GetWindowTextW(hwnd_, title, 256);
      *name = SysAllocString(title);
      return S_OK;
    }
    const Accessible* found = entry(child);
    if (!found) return E_INVALIDARG;
    *name = bstr(found->label);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    *value = nullptr;
    const Accessible* found = entry(child);
    if (!found || !found->value) return found ? S_FALSE : E_INVALIDARG;
    *value = bstr(*found->value);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT, BSTR* text) override { return none(text); }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (!list_) return RPC_E_DISCONNECTED;
    role->vt = VT_I4;
    if (is_self(child)) {
      role->lVal = ROLE_SYSTEM_CLIENT;
      return S_OK;
    }
    const Accessible* found = entry(child);
    if (!found) return E_INVALIDARG;
    role->lVal = msaa_role(found->role);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    if (!list_) return RPC_E_DISCONNECTED;
    state->vt = VT_I4;
    state->lVal = 0;
    if (is_self(child)) return S_OK;
    const Accessible* found = entry(child);
    if (!found) return E_INVALIDARG;
    if (found->role != Role::Text && found->role != Role::Heading) state->lVal |= STATE_SYSTEM_FOCUSABLE;
    if (found->focused) state->lVal |= STATE_SYSTEM_FOCUSED;
    if (found->checked.value_or(false)) state->lVal |= STATE_SYSTEM_CHECKED;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* text) override { return none(text); }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, LONG*) override { return none(file); }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR* text) override { return none(text); }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    if (!list_) return RPC_E_DISCONNECTED;
    focus->vt = VT_EMPTY;
    const auto& shown = list_->shown();
    for (size_t index = 0; index < shown.size(); ++index) {
      if (!shown[index].focused) continue;
      focus->vt = VT_I4;
      focus->lVal = static_cast<LONG>(index + 1);
      return S_OK;
    }
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    selection->vt = VT_EMPTY;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    const Accessible* found = entry(child);
    if (!found || (found->role != Role::Button && found->role != Role::Link)) return none(action);
    *action = SysAllocString(L"Press");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accSelect(LONG, VARIANT) override { return DISP_E_MEMBERNOTFOUND; }
  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) override {
    if (!list_) return RPC_E_DISCONNECTED;
    Rect<float> rect;
    if (is_self(child)) {
      RECT client{};
      GetClientRect(hwnd_, &client);
      rect = {0, 0, static_cast<float>(client.right), static_cast<float>(client.bottom)};
    } else if (const Accessible* found = entry(child)) {
      rect = found->rect;
    } else {
      return E_INVALIDARG;
    }
    POINT origin{static_cast<LONG>(rect.x), static_cast<LONG>(rect.y)};
    ClientToScreen(hwnd_, &origin);
    *left = origin.x;
    *top = origin.y;
    *width = static_cast<LONG>(rect.width);
    *height = static_cast<LONG>(rect.height);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accNavigate(LONG, VARIANT, VARIANT* end) override {
    end->vt = VT_EMPTY;
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* child) override {
    if (!list_) return RPC_E_DISCONNECTED;
    POINT point{x, y};
    ScreenToClient(hwnd_, &point);
    child->vt = VT_I4;
    const auto found = list_->at(static_cast<float>(point.x), static_cast<float>(point.y));
    child->lVal = found ? static_cast<LONG>(*found + 1) : CHILDID_SELF;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT) override { return DISP_E_MEMBERNOTFOUND; }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

 private:
  ~AccessibleRoot() = default;

  static bool is_self(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }
  static HRESULT none(BSTR* text) {
    *text = nullptr;
    return S_FALSE;
  }

  const Accessible* entry(const VARIANT& child) const {
    if (!list_ || child.vt != VT_I4 || child.lVal < 1) return nullptr;
    const auto index = static_cast<size_t>(child.lVal - 1);
    return index < list_->shown().size() ? &list_->shown()[index] : nullptr;
  }

  std::atomic<ULONG> references_ = 1;
  HWND hwnd_;
  const AccessibleList* list_;  // null once the window is gone
};

AccessibleWindow::AccessibleWindow(HWND hwnd, const AccessibleList& list) {
  root_.Attach(new AccessibleRoot(hwnd, list));  // COM's count starts at one, which root_ now holds
}

AccessibleWindow::~AccessibleWindow() {
  root_->disconnect();
  CoDisconnectObject(static_cast<IAccessible*>(root_.Get()), 0);
}

std::optional<LRESULT> AccessibleWindow::on_get_object(WPARAM wparam, LPARAM lparam) {
  owner_.check();
  if (static_cast<LONG>(lparam) != OBJID_CLIENT) return std::nullopt;
  return LresultFromObject(__uuidof(IAccessible), wparam, static_cast<IAccessible*>(root_.Get()));
}

}  // namespace tavrel::ui
