// HTTPS through WinHTTP, which verifies servers against the system's certificate store.
#include "desktop/portal/https.hpp"

#include <windows.h>

#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "common/base/detached_thread.hpp"
#include "common/base/os_error.hpp"
#include "common/base/process.hpp"
#include "common/base/scope.hpp"
#include "common/base/wide_win.hpp"

namespace tavrel::portal {
namespace {

using Internet = Owned<void, WinHttpCloseHandle>;

Error failure(HttpsStage stage, std::string_view what) {
  const Error cause = last_os_error();
  return Error(stage, std::format("{}: {}", what, cause.chain()));
}

// What is left of the time limit, for the next wait, in WinHTTP's milliseconds.
// Rounded up, so that a wait that WinHTTP ends for its time-out ends at the deadline, not a moment before it.
int remaining_ms(Instant deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::max<int64_t>(1, left));
}

Result<> set_option(HINTERNET handle, DWORD option, DWORD value) {
  if (!WinHttpSetOption(handle, option, &value, sizeof(value)))
    return fail(failure(HttpsStage::Client, "WinHttpSetOption"));
  return {};
}

Result<Internet> open_request(HINTERNET connection, const HttpsRequest& request) {
  // The target goes out as it is: WinHTTP is told not to re-encode it.
  Internet handle(
      WinHttpOpenRequest(connection, widen(request.method).c_str(), widen(request.target).c_str(), nullptr,
                         WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                         WINHTTP_FLAG_SECURE | WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY));
  if (!handle) return fail(failure(HttpsStage::Request, "WinHttpOpenRequest"));
  TRY(set_option(handle.get(), WINHTTP_OPTION_REDIRECT_POLICY, WINHTTP_OPTION_REDIRECT_POLICY_NEVER));
  TRY(set_option(handle.get(), WINHTTP_OPTION_DISABLE_FEATURE,
                 WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_AUTHENTICATION | WINHTTP_DISABLE_REDIRECTS));
  TRY(set_option(handle.get(), WINHTTP_OPTION_AUTOLOGON_POLICY, WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH));
  std::wstring headers;
  for (const auto& [name, value] : request.headers) headers += widen(name) + L": " + widen(value) + L"\r\n";
  if (request.form) headers += L"Content-Type: application/x-www-form-urlencoded\r\n";
  if (!headers.empty() && !WinHttpAddRequestHeaders(handle.get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                                                    WINHTTP_ADDREQ_FLAG_ADD)) {
    return fail(failure(HttpsStage::Request, "WinHttpAddRequestHeaders"));
  }
  return handle;
}

// Every wait of WinHTTP's gets what is left of the one limit, never more.
void wait_at_most(HINTERNET handle, Instant deadline) {
  const int left = remaining_ms(deadline);
  WinHttpSetTimeouts(handle, left, left, left, left);
  DWORD headers = static_cast<DWORD>(left);
  WinHttpSetOption(handle, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headers, sizeof(headers));
}

// The request's handle, watched by a thread of its own until the deadline: closing the handle is WinHTTP's way of
// ending a call that waits, in whichever of its steps. WinHTTP's own time-outs each bound one wait of one step, so a
// server that trickles its handshake or its headers would otherwise hold the exchange for as long as it liked.
// The exchange makes its calls through call(), and the watch and the calls share one lock: at the deadline the watch
// marks the handle closed, and closes it itself only when a call is in it, to end that call. No call is made on the
// handle once it is marked, so none can reach another exchange's handle that WinHTTP gave the same value since.
// Whichever side comes to it first closes the handle, once.
class WatchedRequest {
 public:
  // Throws std::system_error when no thread can be had; the handle is closed then.
  WatchedRequest(Internet handle, Instant deadline) : handle_(handle.release()) {
    try {
      watch_ = std::thread([this, deadline] { close_at(deadline); });
    } catch (...) {
      close();
      throw;
    }
  }
  WatchedRequest(const WatchedRequest&) = delete;
  WatchedRequest& operator=(const WatchedRequest&) = delete;
  ~WatchedRequest() {
    {
      const std::lock_guard lock(mutex_);
      over_ = true;
    }
    changed_.notify_one();
    watch_.join();
    close();
  }

  // One call on the handle, with the waits it may make bounded by the deadline. False when it failed, or when the
  // deadline had come before it, without a call then.
  template <class Call>
  bool call(Instant deadline, Call&& on_handle) {
    {
      const std::lock_guard lock(mutex_);
      if (marked_) return false;
      in_call_ = true;
    }
    wait_at_most(handle_, deadline);
    const bool done = std::forward<Call>(on_handle)(handle_);
    const DWORD error = GetLastError();
    {
      const std::lock_guard lock(mutex_);
      in_call_ = false;
    }
    SetLastError(error);  // for the caller's account of a failure
    return done;
  }

 private:
  void close_at(Instant deadline) {
    std::unique_lock lock(mutex_);
    if (changed_.wait_until(lock, deadline, [this] { return over_; })) return;
    marked_ = true;
    if (in_call_) close_locked();
  }

  void close() {
    const std::lock_guard lock(mutex_);
    close_locked();
  }

  void close_locked() {
    if (std::exchange(closed_, true)) return;
    WinHttpCloseHandle(handle_);
  }

  HINTERNET handle_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool over_ = false;     // the exchange has finished with the handle
  bool marked_ = false;   // the deadline came: no call is made on the handle any more
  bool in_call_ = false;  // a call of the exchange is on the handle
  bool closed_ = false;
  std::thread watch_;
};

Result<> within(Instant deadline, HttpsStage stage) {
  if (Clock::now() >= deadline) return fail(Error(stage, "the time limit passed"));
  return {};
}

Result<uint16_t> send_and_wait(WatchedRequest& request, const HttpsRequest& given, Instant deadline) {
  std::string body = given.form.value_or("");
  const bool sent = request.call(deadline, [&](HINTERNET handle) {
    return WinHttpSendRequest(handle, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                              body.empty() ? WINHTTP_NO_REQUEST_DATA : body.data(), static_cast<DWORD>(body.size()),
                              static_cast<DWORD>(body.size()), 0);
  });
  if (!sent) {
    TRY(within(deadline, HttpsStage::Exchange));  // a wait cut short by the limit is told as the limit
    return fail(failure(HttpsStage::Exchange, "no answer came"));
  }
  TRY(within(deadline, HttpsStage::Exchange));
  if (!request.call(deadline, [](HINTERNET handle) { return WinHttpReceiveResponse(handle, nullptr); })) {
    TRY(within(deadline, HttpsStage::Exchange));
    return fail(failure(HttpsStage::Exchange, "no answer came"));
  }
  TRY(within(deadline, HttpsStage::Exchange));
  DWORD status = 0;  // already read with the headers: no wait
  const bool read = request.call(deadline, [&](HINTERNET handle) {
    DWORD size = sizeof(status);
    return WinHttpQueryHeaders(handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                               WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
  });
  if (!read) {
    TRY(within(deadline, HttpsStage::Reading));
    return fail(failure(HttpsStage::Reading, "the status could not be read"));
  }
  return static_cast<uint16_t>(status);
}

// A server that sends a byte now and then would otherwise hold the exchange for as long as it liked: the limit is
// looked at after every piece. Each read asks only for what has already come, since a read of more may wait until
// its buffer is full.
Result<Bytes> read_body(WatchedRequest& request, size_t most, Instant deadline) {
  Bytes body;
  uint8_t chunk[16 * 1024];
  while (body.size() < most) {
    DWORD available = 0;
    if (!request.call(deadline, [&](HINTERNET handle) { return WinHttpQueryDataAvailable(handle, &available); })) {
      TRY(within(deadline, HttpsStage::Reading));
      return fail(failure(HttpsStage::Reading, "WinHttpQueryDataAvailable"));
    }
    TRY(within(deadline, HttpsStage::Reading));
    if (available == 0) break;
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min({sizeof(chunk), most - body.size(), size_t{available}}));
    if (!request.call(deadline, [&](HINTERNET handle) { return WinHttpReadData(handle, chunk, wanted, &got); })) {
      TRY(within(deadline, HttpsStage::Reading));
      return fail(failure(HttpsStage::Reading, "WinHttpReadData"));
    }
    if (got == 0) break;
    body.insert(body.end(), chunk, chunk + got);
  }
  return body;
}

// The whole exchange, on the thread that runs it. `stage` follows it, for a caller that stops waiting.
Result<HttpsAnswer> exchange_until(const HttpsRequest& request, Instant deadline, std::atomic<HttpsStage>& stage) {
  const std::wstring agent = widen(user_agent());
  Internet session(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) {
    session.reset(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0));
  }
  if (!session) return fail(failure(HttpsStage::Client, "WinHttpOpen"));
  const int limit = remaining_ms(deadline);
  if (!WinHttpSetTimeouts(session.get(), limit, limit, limit, limit)) {
    return fail(failure(HttpsStage::Client, "WinHttpSetTimeouts"));
  }
  std::string host = request.host;
  if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
  Internet connection(WinHttpConnect(session.get(), widen(host).c_str(), request.port, 0));
  if (!connection) return fail(failure(HttpsStage::Exchange, "WinHttpConnect"));
  Internet opened = TRY(open_request(connection.get(), request));
  std::optional<WatchedRequest> handle;
  try {
    handle.emplace(std::move(opened), deadline);
  } catch (const std::system_error& error) {
    return fail(Error(HttpsStage::Client, std::format("no thread to watch the exchange: {}", error.what())));
  }
  const uint16_t status = TRY(send_and_wait(*handle, request, deadline));
  stage = HttpsStage::Reading;
  Bytes body = TRY(read_body(*handle, request.most_body, deadline));
  return HttpsAnswer{status, std::move(body)};
}

// What the thread that runs an exchange leaves for the caller, who may have stopped waiting by then.
struct Outcome {
  std::mutex mutex;
  std::condition_variable came;
  std::optional<Result<HttpsAnswer>> result;
  std::atomic<HttpsStage> stage = HttpsStage::Exchange;
};

// The caller has the answer, or the time limit's failure, at the deadline. Closing the request's handle at the
// deadline ends a waiting call on Windows, but not under every implementation of WinHTTP (Wine's read goes on while
// bytes trickle in), so the exchange runs on a thread of its own that the caller leaves behind at the deadline if
// it must. That thread owns copies of all it uses and logs nothing. When its answer comes in time the caller waits
// for it to end, which takes no longer than its unwinding, so that no exchange is still ending when the program
// does: a thread that ended beside the process's own exit could leave the program's exit code lost. Every exchange
// thread bears kExchangeThread, so that the program's exit waits for one left behind.
class WinHttpClient final : public HttpsClient {
 public:
  Result<HttpsAnswer> exchange(const HttpsRequest& request) const override {
    const Instant deadline = Clock::now() + request.limit;
    auto outcome = std::make_shared<Outcome>();
    std::thread exchanging;
    try {
      exchanging = std::thread([request, deadline, outcome] {
        name_this_thread(kExchangeThread);
        auto result = exchange_until(request, deadline, outcome->stage);
        const std::lock_guard lock(outcome->mutex);
        outcome->result = std::move(result);
        outcome->came.notify_one();
      });
    } catch (const std::system_error& error) {
      return fail(Error(HttpsStage::Client, std::format("no thread for the exchange: {}", error.what())));
    }
    std::unique_lock lock(outcome->mutex);
    // A moment past the deadline, so that the exchange's own failure, which says where it stopped, comes first.
    if (outcome->came.wait_until(lock, deadline + kLastWord, [&] { return outcome->result.has_value(); })) {
      auto result = *std::move(outcome->result);
      lock.unlock();
      exchanging.join();
      return result;
    }
    let_end_alone(std::move(exchanging), kExchangeThread);
    return fail(Error(outcome->stage.load(), "the time limit passed"));
  }

 private:
  static constexpr Duration kLastWord = 250ms;
};

}  // namespace

std::unique_ptr<HttpsClient> system_https_client() { return std::make_unique<WinHttpClient>(); }

}  // namespace tavrel::portal
