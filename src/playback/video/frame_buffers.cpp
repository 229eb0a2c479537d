#include "playback/video/frame_buffers.hpp"

#include <algorithm>
#include <variant>

namespace tavrel::video {

Bytes FrameBuffers::take(size_t size) {
  Bytes bytes;
  {
    auto spare = spare_.lock();
    // The first that is large enough: the stream's pictures are usually all one size.
    const auto fits = std::ranges::find_if(*spare, [&](const Bytes& kept) { return kept.capacity() >= size; });
    if (fits != spare->end()) {
      bytes = std::move(*fits);
      spare->erase(fits);
    }
  }
  bytes.resize(size);
  return bytes;
}

void FrameBuffers::give_back(DecodedFrame frame) {
  auto* picture = std::get_if<CpuFrame>(&frame);
  if (picture == nullptr || picture->bytes.capacity() == 0) return;
  Bytes bytes = std::move(picture->bytes);
  auto spare = spare_.lock();
  if (spare->size() == kKept) spare->erase(spare->begin());  // the oldest may be of a size the stream left
  spare->push_back(std::move(bytes));
}

}  // namespace tavrel::video
