#include "desktop/portal/loopback_listener.hpp"

#include <format>

#include "common/base/text.hpp"
#include "desktop/portal/exclusive_port.hpp"

namespace tavrel::portal {
namespace {

constexpr size_t kMostHeadBytes = 8'192;
constexpr size_t kReadPiece = 1'024;
constexpr Duration kHeadWithin = 2s;
constexpr Duration kCancelCheck = 100ms;

}  // namespace

BrowserRequest read_request_line(std::string_view head) {
  const std::string text = to_valid_utf8(head);
  std::string_view line = std::string_view(text).substr(0, text.find('\n'));
  strip_suffix(line, "\r");
  const auto words = split(line, ' ');
  return {std::string(words.empty() ? "" : words[0]), std::string(words.size() < 2 ? "" : words[1])};
}

std::string result_page(std::string_view status, std::string_view title, std::string_view text) {
  const std::string body = std::format(
      "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"/><title>{0}</title></head><body "
      "style=\"font-family:system-ui,sans-serif;margin:4rem auto;max-width:32rem;color:#1d2433\"><h1 "
      "style=\"font-size:1.4rem\">{0}</h1><p>{1}</p></body></html>",
      title, text);
  return std::format(
      "HTTP/1.1 {}\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nReferrer-Policy: "
      "no-referrer\r\nConnection: close\r\nContent-Length: {}\r\n\r\n{}",
      status, body.size(), body);
}

Result<std::unique_ptr<LoopbackListener>> LoopbackListener::open() {
  auto listener = std::make_unique<LoopbackListener>(Private{});
  std::error_code error;
  const asio::ip::tcp::endpoint loopback(asio::ip::address_v4::loopback(), 0);
  listener->acceptor_.open(loopback.protocol(), error);
  if (error) return fail("{}", error.message());
  TRY(use_port_alone(static_cast<uintptr_t>(listener->acceptor_.native_handle())));
  listener->acceptor_.bind(loopback, error);
  if (!error) listener->acceptor_.listen(asio::socket_base::max_listen_connections, error);
  if (error) return fail("{}", error.message());
  const auto bound = listener->acceptor_.local_endpoint(error);
  if (error) return fail("{}", error.message());
  listener->port_ = bound.port();
  return listener;
}

template <class Cancel>
void LoopbackListener::run_until(const bool& done, Duration limit, Cancel cancel) {
  io_.restart();
  io_.run_for(limit);
  if (done) return;
  cancel();
  io_.restart();
  io_.run();
}

Result<std::variant<LoopbackListener::Connection, LoopbackListener::Stop>> LoopbackListener::accept(
    Instant deadline, const std::atomic<bool>& cancel) {
  owner_.check();
  while (true) {
    if (cancel.load()) return Stop::Cancelled;
    const Instant now = Clock::now();
    if (now >= deadline) return Stop::TimedOut;
    Connection connection(io_);
    std::error_code error;
    bool done = false;
    acceptor_.async_accept(connection, [&](std::error_code result) {
      error = result;
      done = true;
    });
    run_until(done, std::min<Duration>(kCancelCheck, deadline - now), [&] { acceptor_.cancel(); });
    if (error == asio::error::operation_aborted) continue;
    if (error) return fail("{}", error.message());
    return connection;
  }
}

std::string LoopbackListener::read_head(Connection& connection, Instant deadline, const std::atomic<bool>& cancel) {
  owner_.check();
  const Instant until = std::min(deadline, Clock::now() + kHeadWithin);
  std::string head;
  char piece[kReadPiece];
  while (head.size() < kMostHeadBytes && !head.contains("\r\n\r\n")) {
    const Instant now = Clock::now();
    if (cancel.load() || now >= until) break;
    std::error_code error;
    size_t got = 0;
    bool done = false;
    connection.async_read_some(asio::buffer(piece), [&](std::error_code result, size_t count) {
      error = result;
      got = count;
      done = true;
    });
    run_until(done, std::min<Duration>(kCancelCheck, until - now), [&] { connection.cancel(); });
    head.append(piece, got);
    if (error == asio::error::operation_aborted) continue;  // the flag and the time are looked at again
    if (error || got == 0) break;
  }
  return head;
}

void LoopbackListener::answer(Connection connection, std::string_view page) {
  owner_.check();
  std::error_code ignored;
  asio::write(connection, asio::buffer(page), ignored);
  connection.shutdown(asio::socket_base::shutdown_both, ignored);
  connection.close(ignored);
}

}  // namespace tavrel::portal
