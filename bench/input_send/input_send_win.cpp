// The baseline of the input latency: a window whose procedure, for each key message, sends one small UDP datagram
// on loopback with a bare sendto, timed from the message's arrival to the call's return. The messages are posted
// at a steady pace from another thread, as keys come from a person.
#include <winsock2.h>

#include <windows.h>

#include <ws2tcpip.h>

#include <array>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench/measure.hpp"
#include "common/base/panic.hpp"
#include "viewer/menus/stage_rings.hpp"

namespace tavrel::bench {
namespace {

constexpr int kMessages = 1200;
constexpr auto kApart = std::chrono::milliseconds(3);
constexpr size_t kDatagram = 64;  // about a packet of one key event

struct Sends {
  int64_t p50_us = 0;
  int64_t p99_us = 0;

  static json::Record<Sends> json_record() {
    return {"struct Sends", {json::required("p50_us", &Sends::p50_us), json::required("p99_us", &Sends::p99_us)}};
  }
};

// The window procedure's world, on the window's thread; the window holds its address.
struct Sender {
  SOCKET socket = INVALID_SOCKET;
  sockaddr_in to{};
  std::array<char, kDatagram> datagram{};
  std::vector<uint32_t> sends_us;
};

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* sender = reinterpret_cast<Sender*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message != WM_KEYDOWN || sender == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  const Instant taken = Clock::now();
  const int sent = sendto(sender->socket, sender->datagram.data(), static_cast<int>(kDatagram), 0,
                          reinterpret_cast<const sockaddr*>(&sender->to), sizeof(sender->to));
  if (sent != static_cast<int>(kDatagram)) panic("the bare send failed");
  sender->sends_us.push_back(static_cast<uint32_t>(whole_us(Clock::now() - taken)));
  return 0;
}

HWND open_window() {
  const WNDCLASSEXW kind{.cbSize = sizeof(WNDCLASSEXW),
                         .lpfnWndProc = procedure,
                         .hInstance = GetModuleHandleW(nullptr),
                         .lpszClassName = L"TavrelInputSend"};
  RegisterClassExW(&kind);
  return CreateWindowExW(0, kind.lpszClassName, L"Input send", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 320,
                         240, nullptr, nullptr, kind.hInstance, nullptr);
}

// A receiving socket on loopback, so that the sends have somewhere to go; its port is the sender's destination.
SOCKET bound_on_loopback(sockaddr_in& address) {
  const SOCKET socket = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (socket == INVALID_SOCKET) panic("no UDP socket");
  address = {.sin_family = AF_INET, .sin_port = 0, .sin_addr = {}, .sin_zero = {}};
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof(address);
  if (bind(socket, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
      getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    panic("could not bind on loopback");
  }
  return socket;
}

Sends measure() {
  Sender state;
  const SOCKET receiver = bound_on_loopback(state.to);
  state.socket = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (state.socket == INVALID_SOCKET) panic("no UDP socket");
  state.sends_us.reserve(kMessages);
  HWND window = open_window();
  if (window == nullptr) panic("could not open the window");
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
  std::thread poster([window] {
    for (int i = 0; i < kMessages; ++i) {
      std::this_thread::sleep_for(kApart);
      PostMessageW(window, WM_KEYDOWN, 'A', 1);
    }
    PostMessageW(window, WM_QUIT, 0, 0);
  });
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  poster.join();
  std::array<char, kDatagram> drained{};
  u_long nonblocking = 1;
  ioctlsocket(receiver, FIONBIO, &nonblocking);
  while (recv(receiver, drained.data(), static_cast<int>(drained.size()), 0) > 0) {
  }
  closesocket(state.socket);
  closesocket(receiver);
  DestroyWindow(window);
  menus::Ring ring;  // the window's own percentile, over the last of the sends
  for (const uint32_t send : state.sends_us) ring.push(send);
  return {ring.percentile(0.5), ring.percentile(0.99)};
}

}  // namespace
}  // namespace tavrel::bench

int main() {
  WSADATA winsock{};
  if (WSAStartup(MAKEWORD(2, 2), &winsock) != 0) return 1;
  std::printf("%s\n", tavrel::json::to_text(tavrel::bench::measure()).c_str());
  WSACleanup();
  return 0;
}
