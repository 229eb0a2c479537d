#pragma once

#include <memory>
#include <utility>

#include "common/base/bytes.hpp"

namespace tavrel {

// A view into a buffer that it keeps alive: a picture's bytes travel from the frame that carried them to the
// decoder without being copied, and any thread may hold one.
class SharedBytes {
 public:
  SharedBytes() = default;
  explicit SharedBytes(Bytes bytes) : owner_(std::make_shared<const Bytes>(std::move(bytes))), view_(*owner_) {}
  SharedBytes(std::shared_ptr<const Bytes> owner, ByteView view) : owner_(std::move(owner)), view_(view) {}

  ByteView view() const { return view_; }
  const uint8_t* data() const { return view_.data(); }
  size_t size() const { return view_.size(); }
  bool empty() const { return view_.empty(); }

  // The part [offset, offset + count) of this view, sharing the same buffer. The caller has checked the bounds.
  SharedBytes slice(size_t offset, size_t count) const { return {owner_, view_.subspan(offset, count)}; }

 private:
  std::shared_ptr<const Bytes> owner_;
  ByteView view_;
};

}  // namespace tavrel
