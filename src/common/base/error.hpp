#pragma once

#include <any>
#include <expected>
#include <format>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrel {

// A failure and the steps it passed on its way up. Formatting one gives its whole chain on one line.
class Error {
 public:
  explicit Error(std::string message) : messages_{std::move(message)} {}

  // A failure that callers can recognise with find<Kind>(), however much context it gains.
  template <class Kind>
  Error(Kind kind, std::string message) : messages_{std::move(message)}, kind_(std::move(kind)) {}

  // This failure as the cause of a step: "reaching the relay", say.
  [[nodiscard]] Error context(std::string step) const&;
  [[nodiscard]] Error context(std::string step) &&;

  template <class Kind>
  const Kind* find() const {
    return std::any_cast<Kind>(&kind_);
  }

  const std::string& message() const { return messages_.back(); }  // the outermost step alone
  const std::string& root_cause() const { return messages_.front(); }
  std::string chain() const;   // "step: cause: root cause"
  std::string report() const;  // "Error: step", then "Caused by:" and one line for each cause, numbered if several

 private:
  std::vector<std::string> messages_;  // innermost first
  std::any kind_;
};

// The kind of an error whose message is our own text in several lines, which report() leaves as they are.
struct Paragraphs {};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(Error error) { return std::unexpected(std::move(error)); }

template <class... Args>
std::unexpected<Error> fail(std::format_string<Args...> format, Args&&... args) {
  return fail(Error(std::format(format, std::forward<Args>(args)...)));
}

namespace detail {

template <class E>
std::unexpected<E> pass_up(E error) {
  return std::unexpected(std::move(error));
}

inline std::unexpected<Error> pass_up(Error error, std::string step) {
  return fail(std::move(error).context(std::move(step)));
}

}  // namespace detail
}  // namespace tavrel

template <>
struct std::formatter<tavrel::Error> : std::formatter<std::string> {
  template <class Context>  // any context, so that std::formattable holds and a log field can be an Error
  auto format(const tavrel::Error& error, Context& context) const {
    return std::formatter<std::string>::format(error.chain(), context);
  }
};

// The value of a Result, or an early return of its error. The optional context is only evaluated on failure.
//   auto text = TRY(read_text_file(path), "reading the trust list");
#define TRY(result, ...)                                                                                 \
  __extension__({                                                                                        \
    auto tried_ = (result);                                                                              \
    if (!tried_) return ::tavrel::detail::pass_up(std::move(tried_).error() __VA_OPT__(, ) __VA_ARGS__); \
    *std::move(tried_);                                                                                  \
  })

// The same in a coroutine, as statements: GCC 14 miscompiles co_await inside a statement expression.
//   CO_TRY(co_await stream.write(frame), "greeting the host");
//   CO_TRY_ASSIGN(auto relay, co_await dial_relay(grant), "reaching the relay");
#define CO_TRY(result, ...)                                                                                 \
  do {                                                                                                      \
    auto tried_ = (result);                                                                                 \
    if (!tried_) co_return ::tavrel::detail::pass_up(std::move(tried_).error() __VA_OPT__(, ) __VA_ARGS__); \
  } while (false)

#define CO_TRY_ASSIGN(target, result, ...) \
  TAVREL_CO_TRY_ASSIGN(TAVREL_CONCAT(tried_, __COUNTER__), target, result __VA_OPT__(, ) __VA_ARGS__)

#define TAVREL_CO_TRY_ASSIGN(tried, target, result, ...)                                                \
  auto tried = (result);                                                                                \
  if (!tried) co_return ::tavrel::detail::pass_up(std::move(tried).error() __VA_OPT__(, ) __VA_ARGS__); \
  target = *std::move(tried)

#define TAVREL_CONCAT(a, b) TAVREL_CONCAT_EXPANDED(a, b)
#define TAVREL_CONCAT_EXPANDED(a, b) a##b
