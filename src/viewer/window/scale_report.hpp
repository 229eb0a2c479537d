#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/base/thread_owner.hpp"
#include "viewer/input/letterbox.hpp"

// Says once per picture size and scale that the window scales the host's picture, because scaled text is
// interpolated and the fix is to match the host's resolution. Plain; owned by the window's thread.
namespace tavrel::window {

struct ScaleNote {
  std::string host;   // "{width}x{height}" of the picture
  std::string shown;  // of the letterbox
  std::string scale;  // "1.50x"
};

class ScaleReport {
 public:
  // A note when the picture is scaled by more than 2% and this size and scale were not said last.
  std::optional<ScaleNote> check(const input::ViewSizes& sizes);

 private:
  struct Key {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t scale_percent = 0;
    bool operator==(const Key&) const = default;
  };
  std::optional<Key> said_;
  ThreadOwner owner_{"ScaleReport"};
};

}  // namespace tavrel::window
