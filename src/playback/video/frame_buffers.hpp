#pragma once

#include <vector>

#include "common/base/bytes.hpp"
#include "common/base/shared.hpp"
#include "playback/video/decoded_frame.hpp"

// The memory of pictures in memory, going round from the decode thread to the window and back. A fresh 1080p
// picture is 3 MB that the system maps and zeroes page by page, which cost more than decoding a still desktop's
// frame; a buffer that comes back is written over instead. Any thread.
namespace tavrel::video {

class FrameBuffers {
 public:
  // A buffer of `size` bytes, whose contents are whatever its last picture left: the caller writes every byte.
  Bytes take(size_t size);
  // The memory of a picture that has been shown or replaced; pictures in GPU textures have none to give.
  void give_back(DecodedFrame frame);

 private:
  // One picture on its way, one shown, one being decoded, and one spare for a second monitor's or a resize.
  static constexpr size_t kKept = 4;

  Shared<std::vector<Bytes>> spare_;
};

}  // namespace tavrel::video
