#include "playback/video/full_chroma_decoder.hpp"

namespace tavrel::video {

// NVIDIA's driver libraries are Windows ones: natively there is never an NVIDIA decoder.
Result<std::unique_ptr<FullChromaDecoder>> open_nvdec_decoder(const DecodeSettings&) {
  return fail("nvcuda.dll is not loadable (is the NVIDIA driver installed?): not on this platform");
}

}  // namespace tavrel::video
