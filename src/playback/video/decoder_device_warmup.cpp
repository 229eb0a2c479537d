#include "playback/video/decoder_device_warmup.hpp"

#include <system_error>

#include "common/base/log.hpp"
#include "common/base/process.hpp"
#include "playback/video/mf_decoder.hpp"

namespace tavrel::video {
namespace {

constexpr log::Target kLog{"vesk_client::codecs"};

}  // namespace

void DecoderDeviceWarmup::begin(const DecodeSettings& settings) {
  owner_.check();
  if (thread_.joinable()) return;
  try {
    thread_ = std::jthread([settings] {
      name_this_thread("decoder-device");
      prepare_decoder_device(settings);
    });
  } catch (const std::system_error& failure) {
    kLog.debug(std::string("codecs: no thread to make the decoders' device ahead, so the first decoder makes it: ") +
               failure.what());
  }
}

}  // namespace tavrel::video
