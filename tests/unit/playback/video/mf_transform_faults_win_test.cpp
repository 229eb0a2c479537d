#include <windows.h>

#include <gtest/gtest.h>
#include <mfapi.h>
#include <mferror.h>
#include <mftransform.h>

#include "playback/video/mf_decoder_win.hpp"
#include "unit/playback/video/fixture_streams.hpp"
#include "unit/playback/video/test_transform_win.hpp"
#include "unit/support/surroundings.hpp"

// A transform that misbehaves as real ones may, through the same interface as the system's.
namespace tavrel::video {
namespace {

using win::ComPtr;

constexpr UINT32 kWidth = 4;
constexpr UINT32 kHeight = 2;

class FakeTransform final : public TestTransform {
 public:
  enum class Mode {
    HoldsOnePicture,     // takes one input, then refuses more until its picture is taken
    ChangesTypeForEver,  // every output call announces a new output type
  };

  static ComPtr<FakeTransform> make(Mode mode) {
    ComPtr<FakeTransform> made;
    made.Attach(new FakeTransform(mode));  // COM: the reference count owns it from here
    return made;
  }

  int inputs = 0;   // packets taken in
  int refused = 0;  // packets refused as not accepting

  HRESULT STDMETHODCALLTYPE GetOutputAvailableType(DWORD, DWORD index, IMFMediaType** type) override {
    if (index > 0) return MF_E_NO_MORE_TYPES;
    ComPtr<IMFMediaType> made;
    MFCreateMediaType(&made);
    made->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    made->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_NV12);
    made->SetUINT64(MF_MT_FRAME_SIZE, (UINT64{kWidth} << 32) | kHeight);
    *type = made.Detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetInputType(DWORD, IMFMediaType*, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetOutputType(DWORD, IMFMediaType*, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ProcessMessage(MFT_MESSAGE_TYPE, ULONG_PTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetOutputStreamInfo(DWORD, MFT_OUTPUT_STREAM_INFO* info) override {
    *info = {0, kWidth * kHeight * 3 / 2, 1};
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE ProcessInput(DWORD, IMFSample*, DWORD) override {
    if (holding_) {
      ++refused;
      fresh_ = false;  // the held picture is ready now
      return MF_E_NOTACCEPTING;
    }
    ++inputs;
    holding_ = true;
    fresh_ = true;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE ProcessOutput(DWORD, DWORD, MFT_OUTPUT_DATA_BUFFER* output, DWORD*) override {
    if (mode_ == Mode::ChangesTypeForEver) return MF_E_TRANSFORM_STREAM_CHANGE;
    // The picture of the last input comes out only once the next input has been refused.
    if (!holding_ || fresh_) return MF_E_TRANSFORM_NEED_MORE_INPUT;
    holding_ = false;
    ComPtr<IMFMediaBuffer> buffer;
    output->pSample->GetBufferByIndex(0, &buffer);
    BYTE* bytes = nullptr;
    buffer->Lock(&bytes, nullptr, nullptr);
    std::fill_n(bytes, kWidth * kHeight * 3 / 2, static_cast<BYTE>(100 + inputs));
    buffer->Unlock();
    buffer->SetCurrentLength(kWidth * kHeight * 3 / 2);
    return S_OK;
  }

 private:
  explicit FakeTransform(Mode mode) : mode_(mode) {}
  ~FakeTransform() override = default;

  Mode mode_;
  bool holding_ = false;
  bool fresh_ = false;
};

wire::EncodedPacket packet(uint64_t pts_ms) {
  return fixtures::packet_of(VideoCodec::H264, Bytes{0, 0, 1, 0x65, 0x88}, kWidth, kHeight, pts_ms);
}

class MfTransformFaults : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(MFStartup(MF_VERSION, MFSTARTUP_FULL))); }
};

TEST_F(MfTransformFaults, ATransformThatIsNotAcceptingIsDrainedAndStillGetsThePacket) {
  const auto transform = FakeTransform::make(FakeTransform::Mode::HoldsOnePicture);
  auto decoder = adopt_transform(VideoCodec::H264, transform);
  ASSERT_EQ(test::outcome(decoder), "ok");
  std::vector<uint64_t> shown;
  for (uint64_t pts = 1; pts <= 4; ++pts) {
    if (auto decoded = decoder->decode(packet(pts))) shown.push_back(std::get<CpuFrame>(*decoded).pts_ms);
  }
  // Every packet went in; each refusal was answered by taking the held picture out first.
  EXPECT_EQ(transform->inputs, 4);
  EXPECT_EQ(transform->refused, 3);
  EXPECT_EQ(shown, (std::vector<uint64_t>{2, 3, 4}));
}

TEST_F(MfTransformFaults, EndlessOutputTypeChangesEndThePicture) {
  const test::CapturedLog log;
  const auto transform = FakeTransform::make(FakeTransform::Mode::ChangesTypeForEver);
  auto decoder = adopt_transform(VideoCodec::H264, transform);
  ASSERT_TRUE(decoder);
  EXPECT_FALSE(decoder->decode(packet(1)));
  EXPECT_EQ(log.count("decode failed: the decoder changed its output type 5 times for one picture"), 1U);
  EXPECT_FALSE(decoder->decode(packet(2)));  // and the next packet is tried again
  EXPECT_EQ(transform->inputs, 1);           // this transform never gives its picture back
}

}  // namespace
}  // namespace tavrel::video
