#include <windows.h>

#include <gtest/gtest.h>
#include <mfapi.h>
#include <mferror.h>
#include <mftransform.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "playback/video/frame_buffers.hpp"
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

// The one output type the transforms below offer: NV12 pictures of a fixed size.
HRESULT offer_nv12(DWORD index, UINT32 width, UINT32 height, IMFMediaType** type) {
  if (index > 0) return MF_E_NO_MORE_TYPES;
  ComPtr<IMFMediaType> made;
  MFCreateMediaType(&made);
  made->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
  made->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_NV12);
  made->SetUINT64(MF_MT_FRAME_SIZE, (UINT64{width} << 32) | height);
  *type = made.Detach();
  return S_OK;
}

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
    return offer_nv12(index, kWidth, kHeight, type);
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

// A 2-D surface whose last byte is the last of its page, with a page after it that cannot be read: a read past its
// end ends the test.
class GuardedSurface final : public IMF2DBuffer2, public IMFMediaBuffer {
 public:
  static ComPtr<IMFMediaBuffer> make(LONG pitch, DWORD length, BYTE fill) {
    ComPtr<IMFMediaBuffer> made;
    made.Attach(static_cast<IMFMediaBuffer*>(new GuardedSurface(pitch, length, fill)));
    return made;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (id == IID_IUnknown || id == IID_IMFMediaBuffer) {
      *out = static_cast<IMFMediaBuffer*>(this);
    } else if (id == IID_IMF2DBuffer || id == IID_IMF2DBuffer2) {
      *out = static_cast<IMF2DBuffer2*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE Lock(BYTE** data, DWORD* most, DWORD* current) override {
    *data = start_;
    if (most) *most = length_;
    if (current) *current = length_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Unlock() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetCurrentLength(DWORD* length) override { return *length = length_, S_OK; }
  HRESULT STDMETHODCALLTYPE SetCurrentLength(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD* length) override { return *length = length_, S_OK; }

  HRESULT STDMETHODCALLTYPE Lock2D(BYTE** first_line, LONG* pitch) override {
    *first_line = start_;
    *pitch = pitch_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Unlock2D() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetScanline0AndPitch(BYTE** first_line, LONG* pitch) override {
    return Lock2D(first_line, pitch);
  }
  HRESULT STDMETHODCALLTYPE IsContiguousFormat(BOOL* contiguous) override { return *contiguous = TRUE, S_OK; }
  HRESULT STDMETHODCALLTYPE GetContiguousLength(DWORD* length) override { return *length = length_, S_OK; }
  HRESULT STDMETHODCALLTYPE ContiguousCopyTo(BYTE*, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ContiguousCopyFrom(const BYTE*, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Lock2DSize(MF2DBuffer_LockFlags, BYTE** first_line, LONG* pitch, BYTE** start,
                                       DWORD* length) override {
    *first_line = *start = start_;
    *pitch = pitch_;
    *length = length_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Copy2DTo(IMF2DBuffer2*) override { return E_NOTIMPL; }

 private:
  static constexpr size_t kPage = 4096;

  GuardedSurface(LONG pitch, DWORD length, BYTE fill) : pitch_(pitch), length_(length) {
    pages_ = static_cast<BYTE*>(VirtualAlloc(nullptr, 2 * kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD before = 0;
    VirtualProtect(pages_ + kPage, kPage, PAGE_NOACCESS, &before);
    start_ = pages_ + kPage - length;
    std::fill_n(start_, length, fill);
  }
  ~GuardedSurface() { VirtualFree(pages_, 0, MEM_RELEASE); }

  std::atomic<ULONG> references_{1};
  BYTE* pages_ = nullptr;
  BYTE* start_ = nullptr;
  LONG pitch_;
  DWORD length_;
};

// Says its pictures are 64 x 64 (or as large as it is told) and hands out surfaces that hold 24 rows of 64: 16 of
// luma and 8 of chroma.
class ShortSurfaceTransform final : public TestTransform {
 public:
  static constexpr UINT32 kSide = 64;
  static constexpr DWORD kHeld = kSide * 24;

  static ComPtr<ShortSurfaceTransform> make(UINT32 side = kSide) {
    ComPtr<ShortSurfaceTransform> made;
    made.Attach(new ShortSurfaceTransform(side));
    return made;
  }

  int inputs = 0;

  HRESULT STDMETHODCALLTYPE GetOutputAvailableType(DWORD, DWORD index, IMFMediaType** type) override {
    return offer_nv12(index, side_, side_, type);
  }
  HRESULT STDMETHODCALLTYPE SetInputType(DWORD, IMFMediaType*, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetOutputType(DWORD, IMFMediaType*, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ProcessMessage(MFT_MESSAGE_TYPE, ULONG_PTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetOutputStreamInfo(DWORD, MFT_OUTPUT_STREAM_INFO* info) override {
    *info = {MFT_OUTPUT_STREAM_PROVIDES_SAMPLES, 0, 1};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ProcessInput(DWORD, IMFSample*, DWORD) override {
    ++inputs;
    waiting_ = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ProcessOutput(DWORD, DWORD, MFT_OUTPUT_DATA_BUFFER* output, DWORD*) override {
    if (!std::exchange(waiting_, false)) return MF_E_TRANSFORM_NEED_MORE_INPUT;
    IMFSample* sample = nullptr;
    MFCreateSample(&sample);
    sample->AddBuffer(GuardedSurface::make(kSide, kHeld, 0x50).Get());
    output->pSample = sample;  // the caller's from here
    return S_OK;
  }

 private:
  explicit ShortSurfaceTransform(UINT32 side) : side_(side) {}

  UINT32 side_;
  bool waiting_ = false;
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
  auto decoder = adopt_transform(VideoCodec::H264, transform, {}, nullptr);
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
  auto decoder = adopt_transform(VideoCodec::H264, transform, {}, nullptr);
  ASSERT_TRUE(decoder);
  EXPECT_FALSE(decoder->decode(packet(1)));
  EXPECT_EQ(log.count("decode failed: the decoder changed its output type 5 times for one picture"), 1U);
  EXPECT_FALSE(decoder->decode(packet(2)));  // and the next packet is tried again
  EXPECT_EQ(transform->inputs, 1);           // this transform never gives its picture back
}

TEST_F(MfTransformFaults, ASurfaceShorterThanItsTypeIsReadOnlyAsFarAsItGoes) {
  const test::CapturedLog log;
  auto decoder = adopt_transform(VideoCodec::H264, ShortSurfaceTransform::make(), {}, nullptr);
  ASSERT_EQ(test::outcome(decoder), "ok");
  constexpr UINT32 kSide = ShortSurfaceTransform::kSide;
  auto decoded = decoder->decode(fixtures::packet_of(VideoCodec::H264, Bytes{0, 0, 1, 0x65, 0x88}, kSide, kSide, 1));
  ASSERT_TRUE(decoded);
  const auto& frame = std::get<CpuFrame>(*decoded);
  ASSERT_EQ(frame.bytes.size(), kSide * kSide * 3 / 2);
  // The 24 rows the surface holds, then black where it has nothing.
  const size_t held = ShortSurfaceTransform::kHeld;
  EXPECT_EQ(std::count(frame.bytes.begin(), frame.bytes.begin() + held, 0x50), static_cast<ptrdiff_t>(held));
  EXPECT_EQ(std::count(frame.bytes.begin() + held, frame.bytes.end(), 0),
            static_cast<ptrdiff_t>(frame.bytes.size() - held));
  // Said once, not for every picture.
  ASSERT_TRUE(decoder->decode(fixtures::packet_of(VideoCodec::H264, Bytes{0, 0, 1, 0x65, 0x88}, kSide, kSide, 2)));
  EXPECT_EQ(log.count("decoder: a picture's surface holds less than its type says; the rest is drawn black"), 1U);
}

// A picture read back goes into the memory of one that the window gave back, all of it written again: the rows the
// surface does not hold are black, not what the last picture left there.
TEST_F(MfTransformFaults, PicturesAreReadIntoTheMemoryOfShownOnes) {
  const auto buffers = std::make_shared<FrameBuffers>();
  auto decoder = adopt_transform(VideoCodec::H264, ShortSurfaceTransform::make(), {}, nullptr, buffers);
  ASSERT_EQ(test::outcome(decoder), "ok");
  constexpr UINT32 kSide = ShortSurfaceTransform::kSide;
  auto next = [&, pts = uint64_t{0}]() mutable {
    auto decoded =
        decoder->decode(fixtures::packet_of(VideoCodec::H264, Bytes{0, 0, 1, 0x65, 0x88}, kSide, kSide, ++pts));
    EXPECT_TRUE(decoded);
    return decoded ? std::get<CpuFrame>(std::move(*decoded)) : CpuFrame{};
  };
  CpuFrame shown = next();
  std::ranges::fill(shown.bytes, uint8_t{0xEE});
  const uint8_t* memory = shown.bytes.data();
  buffers->give_back(std::move(shown));

  const CpuFrame frame = next();
  EXPECT_EQ(frame.bytes.data(), memory);
  ASSERT_EQ(frame.bytes.size(), kSide * kSide * 3 / 2);
  const size_t held = ShortSurfaceTransform::kHeld;
  EXPECT_EQ(std::count(frame.bytes.begin(), frame.bytes.begin() + held, 0x50), static_cast<ptrdiff_t>(held));
  EXPECT_EQ(std::count(frame.bytes.begin() + held, frame.bytes.end(), 0),
            static_cast<ptrdiff_t>(frame.bytes.size() - held));
}

// The output type's size is the stream's own (its parameter sets chose it), and each picture is copied into memory
// of that size: one past the largest picture is refused before anything is allocated or fed.
TEST_F(MfTransformFaults, AnOutputTypeLargerThanThePictureLimitIsRefused) {
  const auto transform = ShortSurfaceTransform::make(16'384);
  auto decoder = adopt_transform(VideoCodec::H264, transform, {}, nullptr);
  ASSERT_EQ(test::outcome(decoder), "ok");
  for (uint64_t pts = 1; pts <= 2; ++pts) {
    EXPECT_FALSE(decoder->decode(fixtures::packet_of(VideoCodec::H264, Bytes{0, 0, 1, 0x65, 0x88}, 64, 64, pts)));
  }
  EXPECT_EQ(transform->inputs, 0);  // nothing more is asked of it
}

}  // namespace
}  // namespace tavrel::video
