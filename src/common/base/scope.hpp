#pragma once

#include <memory>
#include <utility>

namespace tavrel {

// Sole owner of a C library's object: Owned<OpusDecoder, opus_decoder_destroy>.
template <auto release>
struct Releaser {
  void operator()(auto* object) const { release(object); }
};

template <class T, auto release>
using Owned = std::unique_ptr<T, Releaser<release>>;

// Runs an action when the scope ends, on every path.
template <class Action>
class [[nodiscard]] OnExit {
 public:
  explicit OnExit(Action action) : action_(std::move(action)) {}
  OnExit(const OnExit&) = delete;
  OnExit& operator=(const OnExit&) = delete;
  ~OnExit() { action_(); }

 private:
  Action action_;
};

}  // namespace tavrel
