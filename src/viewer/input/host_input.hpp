#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "common/base/thread_owner.hpp"
#include "stream/wire/input_event.hpp"

// The one way the viewer's input reaches the host. It remembers which keys and buttons the host holds down, so
// that none is left down there: a release the queue refused is sent again, and focus loss or the end of keyboard
// capture releases everything.
namespace tavrel::input {

enum class Delivery : uint8_t {
  Sent,
  Refused,    // the session's queue is full: the event is lost
  NoSession,  // nothing is running: the event is dropped, and no host holds anything
};

// Hands one event to the running session without waiting; the window makes it from its input slot.
using SendInput = std::function<Delivery(const wire::InputEvent&)>;

// Owned by the main thread, one for the whole viewer.
class HostInput {
 public:
  explicit HostInput(SendInput send) : send_(std::move(send)) {}

  // Sends one event. Releases that are still owed go first; while they cannot go, a press is held back, since the
  // host would only gain another key that it cannot let go of.
  void send(const wire::InputEvent& event);

  // Releases every key and button that the host holds down. For focus loss and the end of keyboard capture.
  void release_all();

  // Tries the releases still owed after a refused send. Called once per batch of window events.
  void retry();

  // Set-1 codes in the order they went down.
  const std::vector<uint32_t>& keys_down() const {
    owner_.check();
    return keys_down_;
  }
  bool owes_releases() const {
    owner_.check();
    return release_owed_;
  }

 private:
  Delivery deliver(const wire::InputEvent& event);
  void note_key(const wire::Key& key, Delivery delivery);
  void note_button(const wire::ButtonChanged& change, Delivery delivery);

  SendInput send_;
  std::vector<uint32_t> keys_down_;
  std::vector<wire::MouseButton> buttons_down_;
  bool release_owed_ = false;
  ThreadOwner owner_{"HostInput"};
};

}  // namespace tavrel::input
