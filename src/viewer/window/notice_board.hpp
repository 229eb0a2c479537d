#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/base/time.hpp"

// The one notice that the session window and the further ones show over their pictures, for 12 seconds. While the
// authenticators ask for a security key, the notice that names the page is held: what the person touches the key
// for must stay in sight, and the host can time a notice of its own (a file's, say) to stand in its place. What
// comes meanwhile waits, and the newest of it shows once the call is over. A notice may carry what a host chose (a
// transfer's failure, a page's name), so each is held to a few hundred bytes. Plain code, on the window's thread.
namespace tavrel::window {

class NoticeBoard {
 public:
  static constexpr Duration kShows = std::chrono::seconds(12);
  static constexpr size_t kLongest = 512;  // bytes

  // Replaces the notice, or waits behind a held one; a newer waiting notice replaces an older.
  void show(std::string text, Instant now);
  // Replaces any notice, held or not, and holds this one until `let_go`.
  void hold(std::string text, Instant now);
  // The call is over: the newest notice that waited shows from now. True when what shows changed.
  bool let_go(Instant now);

  bool held() const { return held_; }
  std::vector<std::string> lines(Instant now) const;
  // When the notice that shows was set, for the redraw pace: a held one is as new as `now`.
  std::optional<Instant> since(Instant now) const;

 private:
  std::optional<std::string> text_;
  std::optional<Instant> since_;
  bool held_ = false;
  std::optional<std::string> waiting_;
};

}  // namespace tavrel::window
