#include <windows.h>

#include <gtest/gtest.h>
#include <mfapi.h>
#include <mferror.h>
#include <mftransform.h>

#include <cstring>

#include "playback/video/mf_decoder_win.hpp"
#include "playback/video/mf_output_types_win.hpp"
#include "unit/playback/video/fixture_streams.hpp"
#include "unit/playback/video/test_transform_win.hpp"
#include "unit/support/surroundings.hpp"

// An HEVC transform as a GPU vendor's would be, through the system's interface: it offers P010 before NV12, changes
// its output size when the stream does, and fails the pictures a test names.
namespace tavrel::video {
namespace {

using win::ComPtr;

class HevcTransform final : public TestTransform {
 public:
  static ComPtr<HevcTransform> make() {
    ComPtr<HevcTransform> made;
    made.Attach(new HevcTransform());  // COM: the reference count owns it from here
    return made;
  }

  int change_at = 0;  // the input after which the output is 96x48
  int fail_at = 0;    // the input whose picture fails
  int inputs = 0, flushes = 0;
  GUID set_subtype{};

  HRESULT STDMETHODCALLTYPE GetOutputAvailableType(DWORD, DWORD index, IMFMediaType** type) override {
    if (index > 1) return MF_E_NO_MORE_TYPES;
    ComPtr<IMFMediaType> made;
    MFCreateMediaType(&made);
    made->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    made->SetGUID(MF_MT_SUBTYPE, index == 0 ? MFVideoFormat_P010 : MFVideoFormat_NV12);
    made->SetUINT64(MF_MT_FRAME_SIZE, (UINT64{width_} << 32) | height_);
    *type = made.Detach();
    return S_OK;
  }
  // The stream's size, when the input type gives one, is the output's.
  HRESULT STDMETHODCALLTYPE SetInputType(DWORD, IMFMediaType* type, DWORD) override {
    UINT64 size = 0;
    if (SUCCEEDED(type->GetUINT64(MF_MT_FRAME_SIZE, &size))) {
      width_ = static_cast<UINT32>(size >> 32);
      height_ = static_cast<UINT32>(size);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetOutputType(DWORD, IMFMediaType* type, DWORD) override {
    UINT64 size = 0;
    if (FAILED(type->GetGUID(MF_MT_SUBTYPE, &set_subtype)) || FAILED(type->GetUINT64(MF_MT_FRAME_SIZE, &size)) ||
        size != ((UINT64{width_} << 32) | height_)) {
      return MF_E_INVALIDMEDIATYPE;  // a type of the old size after a change
    }
    type_set_ = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ProcessMessage(MFT_MESSAGE_TYPE message, ULONG_PTR) override {
    if (message == MFT_MESSAGE_COMMAND_FLUSH) {
      ++flushes;
      holding_ = false;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetOutputStreamInfo(DWORD, MFT_OUTPUT_STREAM_INFO* info) override {
    *info = {0, width_ * height_ * 3, 1};
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE ProcessInput(DWORD, IMFSample*, DWORD) override {
    if (holding_) return MF_E_NOTACCEPTING;
    ++inputs;
    holding_ = true;
    if (inputs == change_at) {
      width_ = 96;
      height_ = 48;
      type_set_ = false;
    }
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE ProcessOutput(DWORD, DWORD, MFT_OUTPUT_DATA_BUFFER* output, DWORD*) override {
    if (!holding_) return MF_E_TRANSFORM_NEED_MORE_INPUT;
    if (!type_set_) return MF_E_TRANSFORM_STREAM_CHANGE;
    holding_ = false;
    if (inputs == fail_at) return E_FAIL;
    const bool wide = set_subtype == MFVideoFormat_P010;
    const size_t samples = size_t{width_} * height_ * 3 / 2;
    ComPtr<IMFMediaBuffer> buffer;
    output->pSample->GetBufferByIndex(0, &buffer);
    BYTE* bytes = nullptr;
    buffer->Lock(&bytes, nullptr, nullptr);
    for (size_t i = 0; i < samples; ++i) {
      const uint16_t value = i < size_t{width_} * height_ ? 100 + inputs : 128;
      if (wide) {
        const uint16_t high = static_cast<uint16_t>(value << 2 << 6);  // the 10-bit code in the high bits
        std::memcpy(bytes + 2 * i, &high, 2);
      } else {
        bytes[i] = static_cast<BYTE>(value);
      }
    }
    buffer->Unlock();
    buffer->SetCurrentLength(static_cast<DWORD>(samples * (wide ? 2 : 1)));
    return S_OK;
  }

 private:
  HevcTransform() = default;
  ~HevcTransform() override = default;

  UINT32 width_ = 64, height_ = 32;
  bool type_set_ = false;
  bool holding_ = false;
};

class MfHevcTransform : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(MFStartup(MF_VERSION, MFSTARTUP_FULL))); }
};

// A 10-bit stream's parameter sets first, then slices that carry none.
wire::EncodedPacket packet(int index, uint32_t width, uint32_t height) {
  static const Bytes slice{0, 0, 1, 0x02, 1, 0xD0};
  const ByteView data = index == 1 ? fixtures::fixture_hdr10_265_bytes() : ByteView(slice);
  return fixtures::packet_of(VideoCodec::Hevc, data, width, height, static_cast<uint64_t>(index));
}

uint16_t first_luma(const CpuFrame& frame) { return load_le<uint16_t>(frame.bytes.data()); }

TEST_F(MfHevcTransform, TakesP010AndFollowsAStreamChange) {
  const test::CapturedLog log;
  const auto transform = HevcTransform::make();
  transform->change_at = 3;
  auto decoder = adopt_transform(VideoCodec::Hevc, transform, {});
  ASSERT_EQ(test::outcome(decoder), "ok");
  std::vector<std::pair<uint32_t, uint16_t>> shown;  // width, first luma code
  for (int index = 1; index <= 4; ++index) {
    const bool large = index >= 3;
    auto decoded = decoder->decode(packet(index, large ? 96 : 64, large ? 48 : 32));
    ASSERT_TRUE(decoded) << index << "\n" << log.text();
    const auto& frame = std::get<CpuFrame>(*decoded);
    EXPECT_EQ(frame.format, FrameFormat::P010);
    EXPECT_EQ(frame.bytes.size(), size_t{frame.width} * frame.height * 3);
    shown.emplace_back(frame.width, first_luma(frame) >> 6);
  }
  EXPECT_EQ(shown, (std::vector<std::pair<uint32_t, uint16_t>>{{64, 404}, {64, 408}, {96, 412}, {96, 416}}));
  EXPECT_TRUE(transform->set_subtype == MFVideoFormat_P010);
  // NV12 before the stream's SPS says 10 bits, then P010 at each size.
  EXPECT_EQ(log.count("decoder: output type negotiated"), 3U);
  EXPECT_EQ(log.count("format=P010 width=64 height=32"), 1U) << log.text();
  EXPECT_EQ(log.count("format=P010 width=96 height=48"), 1U) << log.text();
}

TEST_F(MfHevcTransform, AFailedPictureIsFlushedAndTheNextDecodes) {
  const test::CapturedLog log;
  const auto transform = HevcTransform::make();
  transform->fail_at = 2;
  auto decoder = adopt_transform(VideoCodec::Hevc, transform, {});
  ASSERT_TRUE(decoder);
  EXPECT_TRUE(decoder->decode(packet(1, 64, 32)));
  EXPECT_FALSE(decoder->decode(packet(2, 64, 32)));
  EXPECT_EQ(log.count("decode failed: ProcessOutput failed"), 1U) << log.text();
  EXPECT_EQ(transform->flushes, 1);
  const auto next = decoder->decode(packet(3, 64, 32));
  ASSERT_TRUE(next);
  EXPECT_EQ(first_luma(std::get<CpuFrame>(*next)) >> 6, 412);
}

TEST_F(MfHevcTransform, ListsItsOutputTypesForTheReport) {
  const auto transform = HevcTransform::make();
  const auto listing = list_transform_output_types(transform.Get(), VideoCodec::Hevc, true);
  ASSERT_TRUE(listing) << listing.error().chain();
  ASSERT_EQ(listing->names.size(), 2U);
  EXPECT_NE(listing->names[0].find("NV12"), std::string::npos) << listing->names[0];
  EXPECT_NE(listing->names[1].find("P010"), std::string::npos) << listing->names[1];
  EXPECT_TRUE(listing->p010_accepted);
}

}  // namespace
}  // namespace tavrel::video
