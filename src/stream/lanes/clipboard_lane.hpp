#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/base/error.hpp"
#include "common/base/shared.hpp"
#include "stream/lanes/clipboard_watcher.hpp"
#include "stream/wire/clipboard_wire.hpp"
#include "transport/async/channel.hpp"
#include "transport/async/task.hpp"
#include "transport/quic/connection.hpp"

// Clipboard text both ways on a lane of its own. The task polls this computer's clipboard five times a second and
// sends what is new, and puts the host's updates on the clipboard. After a path switch the session starts a second
// task on the new path with the same watcher and retires this one: it stops sending and applies what still comes.
namespace tavrel::lanes {

inline constexpr uint32_t kClipboardFrameMax = 2'097'152;
inline constexpr Duration kClipboardPoll = 200ms;

using SharedWatcher = std::shared_ptr<Shared<ClipboardWatcher>>;
// Fires when a value is sent or when the sending end is dropped.
using RetireSignal = Receiver<std::monostate>;

wire::ClipboardWire clipboard_wire_from_text(std::string_view text);
// Within the text limit and valid UTF-8, or one error.
Result<std::string> clipboard_text_from_wire(const wire::ClipboardWire& wire);

// Runs until the host finishes its side or the lane breaks; answers how many updates it sent. On the session's
// runtime; holds the watcher's lock only for one poll or one apply.
Task<uint64_t> clipboard_lane(quic::BiStream lane, SharedWatcher watcher, RetireSignal retire);

}  // namespace tavrel::lanes
