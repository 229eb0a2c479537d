#include "playback/video/software_decoders.hpp"

#include "common/base/log.hpp"
#include "playback/video/mjpeg.hpp"
#include "playback/video/rle.hpp"

namespace tavrel::video {
namespace {

constexpr log::Target kLog{"vesk_media::jpeg"};

}  // namespace

DecodeResult SoftwareDecoders::decode(const wire::EncodedPacket& packet) {
  switch (packet.codec) {
    case VideoCodec::Av1:
      if (av1_failed_) return no_picture();
      if (!av1_) {
        auto opened = Av1Decoder::open(buffers_);
        if (!opened) {
          kLog.warn("av1 (dav1d) decoder failed to open: " + opened.error().chain());
          av1_failed_ = true;
          return no_picture();
        }
        av1_.emplace(std::move(*opened));
      }
      return av1_->decode(packet);
    case VideoCodec::Mjpeg:
      return decode_mjpeg(packet);
    case VideoCodec::Vp8:
      if (vp8_failed_) return no_picture();
      if (!vp8_) {
        auto opened = Vp8Decoder::open(buffers_);
        if (!opened) {
          kLog.warn("vp8 (libvpx) decoder failed to open: " + opened.error().chain());
          vp8_failed_ = true;
          return no_picture();
        }
        vp8_.emplace(std::move(*opened));
      }
      return vp8_->decode(packet);
    default:
      return decode_rle(packet);
  }
}

}  // namespace tavrel::video
