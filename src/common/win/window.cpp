#include "common/win/window.hpp"

#include <shellapi.h>
#include <windowsx.h>

#include "common/base/wide_win.hpp"
#include "common/win/pen_api.hpp"

namespace tavrel::win {
namespace {

constexpr wchar_t kClassName[] = L"TavrelWindow";
constexpr UINT_PTR kModalTimer = 1;
constexpr UINT kModalTimerMs = 8;  // the shortest frame the viewer keeps to
constexpr WORD kIconResource = 1;  // the programs' icon, from resources/program.rc.in

constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;

Result<> register_class(WNDPROC procedure) {
  static const ATOM atom = [procedure] {
    WNDCLASSEXW window_class{.cbSize = sizeof(WNDCLASSEXW)};
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = kClassName;
    return RegisterClassExW(&window_class);
  }();
  if (atom == 0) return fail("registering the window class");
  return {};
}

// The manifest asks for this already; a program without one (a test driver) gets it here. Once is enough.
void use_per_monitor_dpi() {
  static const bool done = SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  (void)done;
}

SIZE outer_size(int client_width, int client_height, unsigned dpi, bool menu = false) {
  RECT rect{0, 0, client_width, client_height};
  AdjustWindowRectExForDpi(&rect, kStyle, menu, 0, dpi);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

int scaled(int points, unsigned dpi) { return MulDiv(points, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI); }

// The physical key of a keyboard message: its scan code, extended keys in the 0xE0 page.
PhysicalKey physical_key(WPARAM virtual_key, LPARAM lparam) {
  UINT scan = (static_cast<UINT>(lparam) >> 16) & 0xFF;
  const bool extended = (lparam >> 24) & 1;
  if (scan == 0) {  // some injected input carries only the virtual key
    return {static_cast<uint16_t>(MapVirtualKeyW(static_cast<UINT>(virtual_key), MAPVK_VK_TO_VSC_EX))};
  }
  return {static_cast<uint16_t>(scan | (extended ? 0xE000 : 0))};
}

bool is_key_message(UINT message) {
  return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
}

KeyMessage key_message(const MSG& message) {
  const bool down = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
  return {physical_key(message.wParam, message.lParam), down, static_cast<uint32_t>(message.time)};
}

}  // namespace

Result<std::unique_ptr<Window>> Window::create(const WindowOptions& options, WindowHandler& handler, EventLoop& loop) {
  use_per_monitor_dpi();
  TRY(register_class(&Window::procedure), "opening a window");
  std::unique_ptr<Window> window(new Window(options, handler, loop));
  const unsigned system_dpi = GetDpiForSystem();
  const SIZE size =
      outer_size(scaled(options.width_points, system_dpi), scaled(options.height_points, system_dpi), system_dpi);
  HWND hwnd = CreateWindowExW(0, kClassName, widen(options.title).c_str(), kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                              size.cx, size.cy, nullptr, nullptr, GetModuleHandleW(nullptr), window.get());
  if (!hwnd) return fail(last_os_error().context("opening a window"));
  // The window may have opened on a monitor of another scale than the system's.
  window->dpi_ = GetDpiForWindow(hwnd);
  if (window->dpi_ != system_dpi && !options.place) window->resize_client(options.width_points, options.height_points);
  if (options.place) window->place(*options.place);
  window->load_icons();
  if (options.accepts_files) DragAcceptFiles(hwnd, TRUE);
  return window;
}

Window::Window(const WindowOptions& options, WindowHandler& handler, EventLoop& loop)
    : options_(options), handler_(handler), loop_(loop) {}

Window::~Window() {
  if (hwnd_) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
}

PixelSize Window::client_size() const {
  owner_.check();
  RECT rect{};
  GetClientRect(hwnd_, &rect);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

void Window::show(int how) {
  owner_.check();
  if (how == SW_SHOWNORMAL && options_.place && options_.place->maximized) how = SW_SHOWMAXIMIZED;
  ShowWindow(hwnd_, how);
  UpdateWindow(hwnd_);
}

void Window::set_title(std::string_view title) {
  owner_.check();
  SetWindowTextW(hwnd_, widen(title).c_str());
}

void Window::resize_client(int width_points, int height_points) {
  owner_.check();
  const SIZE size =
      outer_size(scaled(width_points, dpi_), scaled(height_points, dpi_), dpi_, GetMenu(hwnd_) != nullptr);
  SetWindowPos(hwnd_, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Window::enter_fullscreen(std::optional<HMONITOR> display) {
  owner_.check();
  const HMONITOR monitor = display.value_or(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST));
  MONITORINFO info{.cbSize = sizeof(MONITORINFO)};
  if (!GetMonitorInfoW(monitor, &info)) return;
  if (!normal_frame_) {
    NormalFrame frame{.style = GetWindowLongPtrW(hwnd_, GWL_STYLE)};
    frame.placement.length = sizeof(WINDOWPLACEMENT);
    GetWindowPlacement(hwnd_, &frame.placement);
    normal_frame_ = frame;
    SetWindowLongPtrW(hwnd_, GWL_STYLE, (frame.style & ~WS_OVERLAPPEDWINDOW) | WS_POPUP);
  }
  const RECT& area = info.rcMonitor;
  SetWindowPos(hwnd_, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
               SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
}

void Window::leave_fullscreen() {
  owner_.check();
  if (!normal_frame_) return;
  const NormalFrame frame = *std::exchange(normal_frame_, std::nullopt);
  SetWindowLongPtrW(hwnd_, GWL_STYLE, frame.style);
  SetWindowPlacement(hwnd_, &frame.placement);
  SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
}

std::optional<RECT> Window::client_rect_on_screen() const {
  owner_.check();
  RECT rect{};
  if (!GetClientRect(hwnd_, &rect)) return std::nullopt;
  POINT origin{0, 0};
  if (!ClientToScreen(hwnd_, &origin)) return std::nullopt;
  OffsetRect(&rect, origin.x, origin.y);
  return rect;
}

RECT Window::outer_rect() const {
  owner_.check();
  RECT rect{};
  GetWindowRect(hwnd_, &rect);
  return rect;
}

void Window::place(const WindowOptions::Place& place) {
  owner_.check();
  SetWindowPos(hwnd_, nullptr, place.x, place.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The window may now be on a monitor of another scale: the frame is measured at the one it landed on.
  dpi_ = GetDpiForWindow(hwnd_);
  RECT rect{0, 0, std::max(place.client_width, 1), std::max(place.client_height, 1)};
  AdjustWindowRectExForDpi(&rect, static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)), GetMenu(hwnd_) != nullptr, 0,
                           dpi_);
  SetWindowPos(hwnd_, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  options_.place = place;
  if (place.maximized && IsWindowVisible(hwnd_)) ShowWindow(hwnd_, SW_MAXIMIZE);
}

void Window::set_cursor(HCURSOR cursor) {
  owner_.check();
  cursor_ = cursor;
  POINT at{};
  if (GetCursorPos(&at) && WindowFromPoint(at) == hwnd_)
    SendMessageW(hwnd_, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd_), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
}

void Window::show_pointer(bool shown) {
  owner_.check();
  pointer_shown_ = shown;
  set_cursor(cursor_);
}

void Window::move_pointer(int x, int y) {
  owner_.check();
  POINT at{x, y};
  if (ClientToScreen(hwnd_, &at)) SetCursorPos(at.x, at.y);
}

// Over the client area the pointer takes the owner's shape, or none; over the frame Windows' own.
bool Window::set_pointer_shape(LPARAM lparam) {
  if (LOWORD(lparam) != HTCLIENT) return false;
  SetCursor(!pointer_shown_ ? nullptr : cursor_ ? cursor_ : LoadCursorW(nullptr, IDC_ARROW));
  return true;
}

LRESULT CALLBACK Window::procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* window = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    window->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
  }
  auto* window = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!window) return DefWindowProcW(hwnd, message, wparam, lparam);
  return window->handle(message, wparam, lparam);
}

LRESULT Window::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  if (auto answer = handler_.on_message(*this, message, wparam, lparam)) return *answer;
  if (handle_input(message, wparam, lparam)) {
    // Alt and F10 would open the system menu; the viewer sends them to the host instead.
    const bool system_key = message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
    if (!system_key || options_.keeps_system_keys) return 0;
    return DefWindowProcW(hwnd_, message, wparam, lparam);
  }
  switch (message) {
    case WM_SIZE:
      if (wparam != SIZE_MINIMIZED) emit(event::Resized{{LOWORD(lparam), HIWORD(lparam)}});
      return 0;
    case WM_MOVE:
      emit(event::Moved{});
      return 0;
    case WM_CLOSE:
      emit(event::CloseRequested{});
      return 0;
    case WM_SETFOCUS:
      emit(event::Focus{true});
      return 0;
    case WM_KILLFOCUS:
      for (const KeyEvent& release : keys_.on_focus_lost()) emit(release);
      emit(event::Focus{false});
      return 0;
    case WM_DPICHANGED:
      on_dpi_changed(HIWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
      return 0;
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      const SIZE least =
          outer_size(scaled(options_.min_width_points, dpi_), scaled(options_.min_height_points, dpi_), dpi_);
      if (options_.min_width_points > 0) limits->ptMinTrackSize.x = least.cx;
      if (options_.min_height_points > 0) limits->ptMinTrackSize.y = least.cy;
      return 0;
    }
    case WM_ENTERSIZEMOVE:
    case WM_ENTERMENULOOP:
      // Windows' own loop runs until the drag or the menu ends; the timer keeps the frames coming meanwhile.
      SetTimer(hwnd_, kModalTimer, kModalTimerMs, nullptr);
      return 0;
    case WM_EXITSIZEMOVE:
    case WM_EXITMENULOOP:
      KillTimer(hwnd_, kModalTimer);
      return 0;
    case WM_TIMER:
      if (wparam != kModalTimer) break;
      loop_.draw_if_due();
      return 0;
    case WM_PAINT:
      ValidateRect(hwnd_, nullptr);
      emit(event::Redraw{});
      return 0;
    case WM_ERASEBKGND:
      return 1;  // every frame covers the whole client area
    case WM_SETCURSOR:
      if (reinterpret_cast<HWND>(wparam) == hwnd_ && set_pointer_shape(lparam)) return TRUE;
      break;
    case WM_DROPFILES:
      on_files_dropped(wparam);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wparam, lparam);
}

// Keyboard and pointer messages; true when the message was one of them.
bool Window::handle_input(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      on_key_message(message, wparam, lparam);
      return true;
    case WM_MOUSEMOVE:
      if (!pointer_inside_) {
        TRACKMOUSEEVENT track{.cbSize = sizeof(track), .dwFlags = TME_LEAVE, .hwndTrack = hwnd_};
        pointer_inside_ = TrackMouseEvent(&track);
        emit(event::PointerEntered{});
      }
      emit(event::PointerMoved{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
      return true;
    case WM_MOUSELEAVE:
      pointer_inside_ = false;
      emit(event::PointerLeft{});
      return true;
    case WM_MOUSEWHEEL:
      emit(event::Wheel{0, GET_WHEEL_DELTA_WPARAM(wparam)});
      return true;
    case WM_MOUSEHWHEEL:
      emit(event::Wheel{GET_WHEEL_DELTA_WPARAM(wparam), 0});
      return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      on_button(MouseButton::Left, message == WM_LBUTTONDOWN);
      return true;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      on_button(MouseButton::Right, message == WM_RBUTTONDOWN);
      return true;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      on_button(MouseButton::Middle, message == WM_MBUTTONDOWN);
      return true;
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
      on_button(GET_XBUTTON_WPARAM(wparam) == XBUTTON1 ? MouseButton::Back : MouseButton::Forward,
                message == WM_XBUTTONDOWN);
      return true;
    case WM_POINTERDOWN:
    case WM_POINTERUPDATE:
    case WM_POINTERUP:
      return options_.reads_touch && on_pointer_message(message, wparam, lparam);
    case WM_CAPTURECHANGED:
      if (reinterpret_cast<HWND>(lparam) == hwnd_) return true;
      for (MouseButton button : drag_.on_capture_lost()) emit(event::Button{button, false});
      return true;
    default:
      return false;
  }
}

// A finger becomes a touch; a mouse or a pen is left to the messages that follow from it (a pen window reads its
// pen before this). GetPointerType is looked up at run time, as for the pen.
bool Window::on_pointer_message(UINT message, WPARAM wparam, LPARAM lparam) {
  const PenApi* api = PenApi::get();
  const auto pointer = static_cast<UINT32>(GET_POINTERID_WPARAM(wparam));
  POINTER_INPUT_TYPE type = PT_POINTER;
  if (!api || !api->pointer_type(pointer, &type) || type != PT_TOUCH) return false;
  POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};  // on the screen
  ScreenToClient(hwnd_, &at);
  const TouchPhase phase =
      touch_phase(message == WM_POINTERDOWN, message == WM_POINTERUP, IS_POINTER_CANCELED_WPARAM(wparam));
  emit(event::Touch{.finger = pointer, .phase = phase, .x = static_cast<double>(at.x), .y = static_cast<double>(at.y)});
  return true;
}

void Window::on_key_message(UINT message, WPARAM wparam, LPARAM lparam) {
  const KeyMessage current = key_message(MSG{hwnd_, message, wparam, lparam, static_cast<DWORD>(GetMessageTime()), {}});
  std::optional<KeyMessage> next;
  MSG waiting;
  if (PeekMessageW(&waiting, hwnd_, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE) && is_key_message(waiting.message)) {
    next = key_message(waiting);
  }
  for (const KeyEvent& key : keys_.on_key(current, next)) emit(key);
}

void Window::on_button(MouseButton button, bool down) {
  if (down && drag_.on_press(button)) SetCapture(hwnd_);
  const bool last_release = !down && drag_.on_release(button);
  emit(event::Button{button, down});
  if (last_release) ReleaseCapture();
}

void Window::on_dpi_changed(unsigned dpi, const RECT& suggested) {
  dpi_ = dpi;
  SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  load_icons();
  emit(event::ScaleChanged{dpi});
}

void Window::on_files_dropped(WPARAM wparam) {
  auto* drop = reinterpret_cast<HDROP>(wparam);
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT index = 0; index < count; ++index) {
    std::wstring name(DragQueryFileW(drop, index, nullptr, 0) + 1, L'\0');
    name.resize(DragQueryFileW(drop, index, name.data(), static_cast<UINT>(name.size())));
    emit(event::FileDropped{std::filesystem::path(name)});
  }
  DragFinish(drop);
}

// Sharp at every scale: the icon holds an image drawn for each of the sizes that Windows asks for.
void Window::load_icons() {
  const HINSTANCE module = GetModuleHandleW(nullptr);
  const auto load = [&](int width_metric, int height_metric) {
    HANDLE icon =
        LoadImageW(module, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, GetSystemMetricsForDpi(width_metric, dpi_),
                   GetSystemMetricsForDpi(height_metric, dpi_), 0);
    return Owned<HICON__, DestroyIcon>(static_cast<HICON>(icon));
  };
  auto big = load(SM_CXICON, SM_CYICON);
  auto small = load(SM_CXSMICON, SM_CYSMICON);
  if (!big || !small) return;  // a program without the icon resource (a test driver)
  SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big.get()));
  SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.get()));
  big_icon_ = std::move(big);  // the window no longer shows the ones these replace
  small_icon_ = std::move(small);
}

}  // namespace tavrel::win
