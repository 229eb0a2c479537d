#pragma once

#include <asio.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "common/base/error.hpp"
#include "common/base/thread_owner.hpp"
#include "common/base/time.hpp"

// The one-shot listener that the browser comes back to after signing in, on 127.0.0.1 at a port the system chose.
// It owns its socket and its own I/O context, and lives on the one thread that signs in.
namespace tavrel::portal {

// What the sign-in judges a browser's request by: the first two words of its first line.
struct BrowserRequest {
  std::string method;
  std::string target;

  bool operator==(const BrowserRequest&) const = default;
};

// From the bytes of a request's head as they arrived; what is not UTF-8 is replaced.
BrowserRequest read_request_line(std::string_view head);

// The whole answer, status line to body: one small page that says how the sign-in went. The title and text are
// our own fixed sentences and go in unescaped.
std::string result_page(std::string_view status, std::string_view title, std::string_view text);

class LoopbackListener {
  struct Private {};

 public:
  using Connection = asio::ip::tcp::socket;
  enum class Stop { Cancelled, TimedOut };

  // The system's error text when no port can be had.
  static Result<std::unique_ptr<LoopbackListener>> open();

  explicit LoopbackListener(Private) : acceptor_(io_) {}

  uint16_t port() const {
    owner_.check();
    return port_;
  }

  // The next browser connection, or why waiting stopped. The flag is looked at every 100 ms.
  Result<std::variant<Connection, Stop>> accept(Instant deadline, const std::atomic<bool>& cancel);

  // The request's head: until an empty line, the browser's end, a failed read or 8 KiB; and for 2 seconds at most,
  // or to the sign-in's deadline or its cancel, so that a connection that sends nothing, or a byte at a time, holds up
  // neither the browser's return nor Cancel. A browser sends its head at once.
  std::string read_head(Connection& connection, Instant deadline, const std::atomic<bool>& cancel);

  // Writes the page in one go and closes the connection; a browser that has gone is no matter.
  void answer(Connection connection, std::string_view page);

 private:
  // Runs the I/O context until `done` or the limit; past the limit the pending work is cancelled and drained.
  template <class Cancel>
  void run_until(const bool& done, Duration limit, Cancel cancel);

  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  uint16_t port_ = 0;
  ThreadOwner owner_{"LoopbackListener"};
};

}  // namespace tavrel::portal
