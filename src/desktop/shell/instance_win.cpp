#include "desktop/shell/instance.hpp"

#include <winsock2.h>

#include <windows.h>

#include <ws2tcpip.h>

#include <algorithm>
#include <atomic>
#include <list>
#include <memory>
#include <thread>

#include "common/base/log.hpp"
#include "common/base/os_error.hpp"
#include "common/base/process.hpp"
#include "common/base/text.hpp"
#include "common/base/wide_win.hpp"
#include "common/env/folders.hpp"
#include "common/win/handle.hpp"
#include "desktop/portal/exclusive_port.hpp"
#include "desktop/shell/focus.hpp"
#include "desktop/shell/handover.hpp"
#include "desktop/shell/instance_files.hpp"
#include "desktop/shell/instance_key.hpp"
#include "desktop/shell/instance_lock.hpp"

namespace tavrel::shell {
namespace {

constexpr log::Target kLog{"tavrel::instance"};
constexpr auto kLockWithin = std::chrono::seconds(5);
constexpr DWORD kHandoverLimitMs = 750;
// A launch's whole line, however its bytes come; the launch itself waits 750 ms for its answer.
constexpr Duration kServeWithin = 2s;
// Connections served at once; past that the oldest makes room (Listening::take), so that a program that keeps
// opening them, and sends nothing or a byte, delays a launch behind it by no more than its own connections.
constexpr size_t kMostAtOnce = 16;

// A socket, closed when it goes. Never inherited by the programs this one starts.
class Socket {
 public:
  static Result<Socket> tcp() {
    const SOCKET made = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (made == INVALID_SOCKET) return fail(os_error(static_cast<uint32_t>(WSAGetLastError())));
    return Socket(made);
  }

  explicit Socket(SOCKET socket) : socket_(socket) {}
  Socket(Socket&& other) noexcept : socket_(std::exchange(other.socket_, INVALID_SOCKET)) {}
  Socket& operator=(Socket&&) = delete;
  ~Socket() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
  }

  SOCKET get() const { return socket_; }

  void set_timeouts(DWORD receive_ms, std::optional<DWORD> send_ms) const {
    setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&receive_ms), sizeof receive_ms);
    if (send_ms) setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&*send_ms), sizeof(DWORD));
  }

  Result<> send_all(std::string_view text) const {
    while (!text.empty()) {
      const int sent = send(socket_, text.data(), static_cast<int>(text.size()), 0);
      if (sent == SOCKET_ERROR) return fail(socket_error());
      text.remove_prefix(static_cast<size_t>(sent));
    }
    return {};
  }

  // Up to and with a line feed, or to the end of the stream, or `most` bytes.
  Result<std::string> read_line(size_t most) const {
    std::string line;
    char buffer[8192];
    while (line.size() < most && !line.ends_with('\n')) {
      const int want = static_cast<int>(std::min(sizeof buffer, most - line.size()));
      const int got = recv(socket_, buffer, want, MSG_PEEK);
      if (got == SOCKET_ERROR) return fail(socket_error());
      if (got == 0) break;
      // Take no more than the line, so that nothing after its line feed is consumed.
      const std::string_view seen(buffer, static_cast<size_t>(got));
      const size_t end = seen.find('\n');
      const int take = end == std::string_view::npos ? got : static_cast<int>(end + 1);
      const int taken = recv(socket_, buffer, take, 0);
      if (taken == SOCKET_ERROR) return fail(socket_error());
      line.append(buffer, static_cast<size_t>(taken));
    }
    return line;
  }

  static Error socket_error() { return os_error(static_cast<uint32_t>(WSAGetLastError())); }

 private:
  SOCKET socket_;
};

sockaddr_in loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

Result<> start_winsock() {
  static const int started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (started != 0) return fail(os_error(static_cast<uint32_t>(started)));
  return {};
}

Result<Socket> connect_within(uint16_t port, DWORD limit_ms) {
  Socket socket = TRY(Socket::tcp());
  u_long non_blocking = 1;
  ioctlsocket(socket.get(), FIONBIO, &non_blocking);
  const sockaddr_in address = loopback(port);
  if (connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR &&
      WSAGetLastError() != WSAEWOULDBLOCK) {
    return fail(Socket::socket_error());
  }
  fd_set writable, failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(socket.get(), &writable);
  FD_SET(socket.get(), &failed);
  const timeval limit{static_cast<long>(limit_ms / 1000), static_cast<long>(limit_ms % 1000 * 1000)};
  const int ready = select(0, nullptr, &writable, &failed, &limit);
  if (ready == 0) return fail("no answer within {} ms", limit_ms);
  int error = 0;
  int size = sizeof error;
  getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size);
  if (ready == SOCKET_ERROR || error != 0 || !FD_ISSET(socket.get(), &writable)) {
    return fail(os_error(static_cast<uint32_t>(error ? error : WSAGetLastError())));
  }
  non_blocking = 0;
  ioctlsocket(socket.get(), FIONBIO, &non_blocking);
  socket.set_timeouts(limit_ms, limit_ms);
  return socket;
}

Result<std::wstring> image_of(HANDLE process) {
  std::wstring image(32'768, L'\0');
  DWORD size = static_cast<DWORD>(image.size());
  if (!QueryFullProcessImageNameW(process, 0, image.data(), &size)) return fail(last_os_error());
  image.resize(size);
  return image;
}

// A pid in an old announcement may by now belong to anything, even to a program that listens on the same port. Both
// images are asked of the system in the same way, so that a launch through a short or another form of the path
// still knows its own program.
Result<> check_still_ours(uint32_t pid) {
  auto process = win::own(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid));
  if (!process || WaitForSingleObject(process->get(), 0) != WAIT_TIMEOUT) {
    return fail("its process {} is no longer running", pid);
  }
  const std::wstring theirs = TRY(image_of(process->get()), std::format("process {} could not be looked at", pid));
  const std::wstring ours = TRY(image_of(GetCurrentProcess()), "this process could not be looked at");
  if (instance_key(Path(theirs)) != instance_key(Path(ours))) return fail("process {} is another program", pid);
  return {};
}

Result<> hand_over_to(const Advert& advert, const std::optional<std::string>& argument) {
  TRY(check_still_ours(advert.pid));
  const Socket socket = TRY(connect_within(advert.port, kHandoverLimitMs), "connecting");
  allow_focus_to(advert.pid);
  TRY(socket.send_all(wire_line({advert.token, argument_to_hand_over(argument)})), "sending");
  const std::string reply = TRY(socket.read_line(kLongestHandover), "reading the answer");
  if (trim(reply) != "ok") return fail("refused: {}", trim(reply));
  return {};
}

void set_non_blocking(SOCKET socket) {
  u_long non_blocking = 1;
  ioctlsocket(socket, FIONBIO, &non_blocking);
}

// A later launch's connection while its line comes in.
struct Incoming {
  Socket socket;
  IncomingLine line;
  bool broken = false;  // a read failed

  bool done(Instant now) const { return broken || line.whole() || line.overdue(now); }
};

// Takes what the connection has for us without waiting.
void read_what_came(Incoming& incoming) {
  char buffer[8192];
  const int want = static_cast<int>(std::min(sizeof buffer, incoming.line.room()));
  const int got = recv(incoming.socket.get(), buffer, want, 0);
  if (got > 0) {
    incoming.line.take(std::string_view(buffer, static_cast<size_t>(got)));
  } else if (got == 0) {
    incoming.line.end();
  } else if (WSAGetLastError() != WSAEWOULDBLOCK) {
    incoming.broken = true;
  }
}

// Answers the launch and closes its connection; a line that did not come whole in time is refused.
std::optional<std::optional<std::string>> serve(Incoming incoming, const std::string& token) {
  const bool complete = !incoming.broken && incoming.line.whole();
  const HandoverAnswer answer = answer_handover(incoming.line.text(), complete, token);
  send(incoming.socket.get(), answer.reply.data(), static_cast<int>(answer.reply.size()), 0);  // a few bytes
  if (!answer.taken) kLog.warn("refused a connection that did not carry this instance's token");
  return answer.taken;
}

// Waits until the listener or a connection has something, or the first connection's time is up. The listener is
// left out while it rests after failed accepts.
void wait_for_any(const Socket& listener, bool listening, const std::list<Incoming>& incoming, Instant rest_until) {
  fd_set readable;
  FD_ZERO(&readable);
  if (listening) FD_SET(listener.get(), &readable);
  std::optional<Instant> wake;
  if (!listening) wake = rest_until;
  for (const Incoming& each : incoming) {
    FD_SET(each.socket.get(), &readable);
    wake = std::min(wake.value_or(each.line.until()), each.line.until());
  }
  if (!wake) {
    select(0, &readable, nullptr, nullptr, nullptr);
    return;
  }
  const auto left = std::chrono::ceil<std::chrono::microseconds>(std::max(*wake - Clock::now(), Duration::zero()));
  const timeval limit{static_cast<long>(left.count() / 1'000'000), static_cast<long>(left.count() % 1'000'000)};
  // Winsock refuses a select with no socket at all, so a pure rest sleeps instead.
  if (readable.fd_count == 0) {
    std::this_thread::sleep_for(left);
  } else {
    select(0, &readable, nullptr, nullptr, &limit);
  }
}

// The listener's side of the window's life: the thread stops when `stopping` is set, and is woken for it by a
// connection of the window's own.
struct ListenerControl {
  std::atomic<bool> stopping = false;
};

class Listening {
 public:
  Listening(std::string token, Handovers::Sender sender, RepaintHandle repaint,
            std::shared_ptr<const ListenerControl> control)
      : token_(std::move(token)),
        sender_(std::move(sender)),
        repaint_(std::move(repaint)),
        control_(std::move(control)) {}

  // Connections are served side by side, each for kServeWithin at most, and their tickets go to the window in the
  // order their lines are complete.
  void run(const Socket& listener) {
    uint32_t failures = 0;
    Instant rest_until = Clock::now();
    while (!control_->stopping) {
      const bool listening = Clock::now() >= rest_until;
      wait_for_any(listener, listening, incoming_, rest_until);
      if (control_->stopping) return;
      while (listening) {
        const SOCKET accepted = accept(listener.get(), nullptr, nullptr);
        if (accepted == INVALID_SOCKET) {
          if (WSAGetLastError() == WSAEWOULDBLOCK) break;
          if (failures++ == 0) {
            const std::string why = Socket::socket_error().chain();
            kLog.warn("could not take a connection from another launch", {{"error", why}});
          }
          rest_until = Clock::now() + accept_pause(failures);
          break;
        }
        failures = 0;
        set_non_blocking(accepted);
        if (!take(Incoming{Socket(accepted), IncomingLine(Clock::now() + kServeWithin)})) return;
      }
      for (Incoming& each : incoming_) read_what_came(each);
      if (!serve_finished()) return;
    }
  }

 private:
  // A launch writes its whole line as soon as it is connected, so what came is read before the connection is
  // counted, and a launch's line is whole a moment after it connects. When all places are taken, the oldest
  // connection gives up its place, whatever it has sent: a line still coming in after every later place has filled
  // is no launch's. The newcomer always gets a place, and a launch held up before it writes keeps its place until
  // sixteen later connections have come, however little each of them sends.
  bool take(Incoming fresh) {
    read_what_came(fresh);
    if (!fresh.done(Clock::now()) && incoming_.size() >= kMostAtOnce) {
      for (Incoming& each : incoming_) read_what_came(each);
      if (!serve_finished()) return false;
    }
    if (!fresh.done(Clock::now()) && incoming_.size() >= kMostAtOnce) {
      (void)serve(std::move(incoming_.front()), token_);
      incoming_.pop_front();
    }
    incoming_.push_back(std::move(fresh));
    return serve_finished();
  }

  bool serve_finished() {
    const Instant now = Clock::now();
    for (auto each = incoming_.begin(); each != incoming_.end();) {
      if (!each->done(now)) {
        ++each;
        continue;
      }
      auto taken = serve(std::move(*each), token_);
      each = incoming_.erase(each);
      if (!hand_on(std::move(taken))) return false;
    }
    return true;
  }

  // False once the window has gone.
  bool hand_on(std::optional<std::optional<std::string>> taken) {
    if (!taken) return true;
    if (!sender_.send(*std::move(taken))) return false;
    repaint_.request();
    return true;
  }

  std::string token_;
  Handovers::Sender sender_;
  RepaintHandle repaint_;
  std::shared_ptr<const ListenerControl> control_;
  std::list<Incoming> incoming_;
};

class ListenerThread final : public HandoverListener {
 public:
  ListenerThread(uint16_t port, std::shared_ptr<ListenerControl> control, std::thread thread)
      : port_(port), control_(std::move(control)), thread_(std::move(thread)) {}
  ~ListenerThread() override {
    control_->stopping = true;
    // The thread wakes for a connection; a listener that takes none has already stopped waiting for one.
    std::ignore = connect_within(port_, kHandoverLimitMs);
    thread_.join();
  }

 private:
  uint16_t port_;
  std::shared_ptr<ListenerControl> control_;
  std::thread thread_;
};

Result<PrimaryInstance> become_primary(const InstanceFiles& files) {
  Socket listener = TRY(Socket::tcp());
  TRY(portal::use_port_alone(listener.get()));
  const sockaddr_in address = loopback(0);
  if (bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR ||
      listen(listener.get(), SOMAXCONN) == SOCKET_ERROR) {
    return fail(Socket::socket_error());
  }
  sockaddr_in bound{};
  int size = sizeof bound;
  if (getsockname(listener.get(), reinterpret_cast<sockaddr*>(&bound), &size) == SOCKET_ERROR) {
    return fail(Socket::socket_error());
  }
  const uint16_t port = ntohs(bound.sin_port);
  set_non_blocking(listener.get());
  std::string token = new_token();
  TRY(write_advert(files, {port, token, process_id()}, process_id()));

  auto [sender, receiver] = Handovers::open();
  RepaintHandle repaint;
  auto control = std::make_shared<ListenerControl>();
  std::unique_ptr<HandoverListener> thread;
  try {
    thread = std::make_unique<ListenerThread>(
        port, control,
        std::thread([listener = std::move(listener),
                     listening = Listening(token, std::move(sender), repaint, control)]() mutable {
          name_this_thread(kListenerThread);
          listening.run(listener);
        }));
  } catch (const std::system_error& error) {
    return fail("starting the listener: {}", error.what());
  }
  kLog.info("listening for tickets from other Tavrel launches", {{"port", port}});
  return PrimaryInstance(std::move(receiver), std::move(token), files.advert(), std::move(repaint), std::move(thread));
}

std::optional<InstanceFiles> instance_files() {
  const auto local = env::local_app_data();
  const auto exe = program_path();
  if (!local || !exe) return std::nullopt;
  return InstanceFiles{*local / "tavrel", instance_key(*exe)};
}

}  // namespace

Claim claim(const std::optional<std::string>& first_argument, bool after_update) {
  const auto files = instance_files();
  if (!files) {
    kLog.warn("no per-user directory for the instance file; running unshared");
    return {PrimaryInstance::unshared()};
  }
  if (auto made = create_folders(files->folder); !made) {
    kLog.warn(std::format("instance directory unavailable, running unshared: {}", made.error()),
              {{"dir", files->folder}});
    return {PrimaryInstance::unshared()};
  }
  const auto lock = InstanceLock::acquire(files->lock(), Clock::now() + kLockWithin);
  if (!lock) {
    kLog.warn("instance lock not acquired in time; running unshared");
    return {PrimaryInstance::unshared()};
  }
  if (const auto advert = read_advert(files->advert()); advert && !after_update) {
    if (start_winsock()) {
      const auto handed = hand_over_to(*advert, first_argument);
      if (handed) return {Claim::HandedOver{}};
      kLog.info(std::format("previous instance did not answer, taking over: {}", handed.error()),
                {{"pid", advert->pid}});
    }
  }
  auto primary = start_winsock().and_then([&] { return become_primary(*files); });
  if (!primary) {
    kLog.warn(std::format("could not listen for other Tavrel windows, running unshared: {}", primary.error()));
    return {PrimaryInstance::unshared()};
  }
  return {*std::move(primary)};
}

}  // namespace tavrel::shell
