#include "playback/video/early_codec_check.hpp"

#include <system_error>

#include "common/base/log.hpp"
#include "common/base/panic.hpp"
#include "common/base/process.hpp"

namespace tavrel::video {
namespace {

constexpr log::Target kLog{"vesk_client::codecs"};

}  // namespace

EarlyCodecCheck::EarlyCodecCheck(Check check) {
  std::packaged_task<std::vector<CodecSupport>()> task(check);
  result_ = task.get_future();
  try {
    thread_ = std::jthread([task = std::move(task)]() mutable {
      name_this_thread("codec-check");
      task();
    });
  } catch (const std::system_error& failure) {
    kLog.debug(std::string("codecs: no thread to check the decoders ahead, so the attempt checks them: ") +
               failure.what());
    result_ = {};
    check_ = std::move(check);
  }
}

std::vector<CodecSupport> EarlyCodecCheck::take() {
  owner_.check();
  if (check_) return std::exchange(check_, nullptr)();
  if (!result_.valid()) panic("the early codec check was taken twice");
  return result_.get();
}

}  // namespace tavrel::video
