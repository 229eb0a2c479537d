#pragma once

#include <optional>
#include <string>
#include <string_view>

// This computer's clipboard as plain text. The viewer hands the session one; the Windows one keeps no state, so any
// number reach the one system clipboard. Each call may block its thread for about 50 ms while another program
// holds the clipboard.
namespace tavrel::lanes {

class ClipboardBackend {
 public:
  virtual ~ClipboardBackend() = default;

  // The clipboard's text; none when it holds no text or cannot be opened.
  virtual std::optional<std::string> read_text() = 0;
  // Replaces the clipboard's content; an empty text empties it. A failure leaves the clipboard as it was.
  virtual void write_text(std::string_view text) = 0;
};

}  // namespace tavrel::lanes
