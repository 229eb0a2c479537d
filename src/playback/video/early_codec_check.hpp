#pragma once

#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "common/base/thread_owner.hpp"
#include "common/base/video_codec.hpp"

// The codec check of a session window's first connection attempt, started at launch on a thread of its own. On a
// cold process, opening the Media Foundation decoders (loading mfplat and the transforms) takes a tenth of a second;
// made beside the window and its presenter's device, it is done by the time the attempt offers its codecs. Later
// attempts check afresh when they need the list. Owned by the one thread that takes the list; its end waits for the
// check's thread.
namespace tavrel::video {

class EarlyCodecCheck {
 public:
  using Check = std::function<std::vector<CodecSupport>()>;

  explicit EarlyCodecCheck(Check check);
  EarlyCodecCheck(EarlyCodecCheck&&) noexcept = default;
  EarlyCodecCheck& operator=(EarlyCodecCheck&&) noexcept = default;
  ~EarlyCodecCheck() = default;  // waits for the thread

  // The check's list, once: waits for the thread, and throws what the check threw, as if it had run here. Without a
  // thread of its own (none could be started) the check runs here and now.
  std::vector<CodecSupport> take();

 private:
  Check check_;  // kept only when no thread took it
  std::future<std::vector<CodecSupport>> result_;
  std::jthread thread_;
  ThreadOwner owner_{"EarlyCodecCheck"};
};

}  // namespace tavrel::video
