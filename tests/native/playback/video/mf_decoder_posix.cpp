#include "playback/video/mf_decoder.hpp"

// Media Foundation is a Windows interface: natively no H.264 or HEVC decoder opens, which the stream decoder and
// the codec offer handle as on a Windows machine without one.
namespace tavrel::video {

struct MfDecoder::State {};

MfDecoder::MfDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
MfDecoder::MfDecoder(MfDecoder&&) noexcept = default;
MfDecoder& MfDecoder::operator=(MfDecoder&&) noexcept = default;
MfDecoder::~MfDecoder() = default;

Result<MfDecoder> MfDecoder::open(VideoCodec codec, const DecodeSettings&, std::shared_ptr<const ZeroCopyRefusal>,
                                  std::shared_ptr<FrameBuffers>) {
  return fail("no Media Foundation decoder for {} on this platform", debug_name(codec));
}

bool MfDecoder::opens(VideoCodec, const DecodeSettings&) { return false; }

DecodeResult MfDecoder::decode(const wire::EncodedPacket&) { return no_picture(); }
bool MfDecoder::hardware() const { return false; }
std::optional<std::string> MfDecoder::vendor() const { return std::nullopt; }

void prepare_decoder_device(const DecodeSettings&) {}
void release_decoder_device() {}

}  // namespace tavrel::video
