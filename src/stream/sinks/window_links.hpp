#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "common/base/bytes.hpp"
#include "common/base/shared.hpp"
#include "stream/lanes/clipboard_backend.hpp"
#include "stream/lanes/clipboard_limit.hpp"
#include "stream/lanes/clipboard_watcher.hpp"
#include "stream/sinks/session_command.hpp"
#include "stream/wire/host_message.hpp"
#include "stream/wire/input_event.hpp"
#include "transport/async/channel.hpp"

// What the window shares with one media session: the channels that bring its input and commands, the list of host
// monitors it places windows by, and the receiver of the host pointer.
namespace tavrel::sinks {

// The host's monitors, for the window. The session replaces the list at acceptance and resizes entries later.
struct MonitorLayout {
  std::vector<wire::MonitorInfo> monitors;
  std::optional<uint32_t> asked_fps;  // the frame-rate cap that the accepted greeting asked for
};
using HostLayoutSlot = Shared<MonitorLayout>;

// The host pointer, called in the order the host's messages arrive. On the session's runtime; the implementation
// shares what it holds with the presenter.
class CursorSink {
 public:
  virtual ~CursorSink() = default;

  // `rgba` holds exactly width x height x 4 bytes; width and height are not 0.
  virtual void shape(uint64_t serial, uint16_t width, uint16_t height, uint16_t hotspot_x, uint16_t hotspot_y,
                     Bytes rgba) = 0;
  virtual void state(uint64_t serial, uint16_t x, uint16_t y, bool visible) = 0;
  virtual void embedded(bool embedded) = 0;
};

// What the host lets this computer do with files, as its acceptance said; none before the first. Read by the files
// service from any thread.
using HostFolderAccess = Shared<std::optional<wire::FolderAccess>>;

struct WindowLinks {
  std::optional<Receiver<wire::TakenInput>> input;
  std::optional<Receiver<SessionCommand>> commands;
  std::shared_ptr<HostLayoutSlot> host_layout;
  std::shared_ptr<CursorSink> cursor;
  std::shared_ptr<lanes::ClipboardBackend> clipboard;  // none: this session leaves the clipboard alone
  std::shared_ptr<const lanes::KeyboardFocus> focus;   // none: no window is known to have the keyboard
  std::shared_ptr<HostFolderAccess> host_folder;
  // Whole pictures that reached this computer and that the session threw away before a window could take them: a
  // running count, which the window adds to its own. None: nobody counts them.
  std::shared_ptr<std::atomic<uint64_t>> pictures_lost;
  lanes::ClipboardLimits clipboard_limits;  // how far clipboard text may travel; none set: as far as the host lets it
};

}  // namespace tavrel::sinks
