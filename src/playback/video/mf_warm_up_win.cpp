#include "playback/video/mf_warm_up_win.hpp"

#include <windows.h>

#include <system_error>
#include <tuple>

#include "common/base/log.hpp"
#include "common/base/process.hpp"
#include "playback/video/media_foundation_win.hpp"
#include "playback/video/mf_decoder_win.hpp"

namespace tavrel::video {
namespace {

constexpr log::Target kLog{"vesk_client::h264"};

void warm_up() {
  name_this_thread("mf-warm-up");
  // Like a decoder's thread, it never leaves the multithreaded apartment, so COM keeps the library it loads.
  std::ignore = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // A failure here is the decoder's to report when it opens; this only saves it time.
  if (!mf::functions()) return;
  if (auto transform = create_h264_transform(); !transform) {
    kLog.debug("h264: the transform's library was not loaded ahead", {{"error", transform.error()}});
  }
}

}  // namespace

MediaFoundationWarmUp::MediaFoundationWarmUp() {
  try {
    thread_ = std::jthread(warm_up);
  } catch (const std::system_error& failure) {
    kLog.debug(std::string("h264: no thread to load Media Foundation ahead: ") + failure.what());
  }
}

}  // namespace tavrel::video
