// NVIDIA's decoder with its GPU output on, through the stand-in drivers and shared handles: pictures stay in the
// pool's textures until the presenter says it cannot open them, and from then on come through memory.
#include <windows.h>

#include <d3d11.h>
#include <gtest/gtest.h>

#include "common/win/com.hpp"
#include "playback/video/full_chroma_decoder.hpp"
#include "playback/video/zero_copy.hpp"
#include "standins/d3d11shared/shared_handles_win.hpp"
#include "unit/playback/video/fixture_streams.hpp"

namespace tavrel::video {
namespace {

// The stand-in drivers, loaded from the build before the decoder asks for them by name, so that it finds them, and
// let go afterwards, so that the rest of the program sees a computer without them.
class NvdecGpuOutput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SetEnvironmentVariableW(L"TAVREL_STANDIN_CUDA_ADAPTER", L"1");
    cuda_ = LoadLibraryW(L"standins\\nvcuda.dll");
    cuvid_ = LoadLibraryW(L"standins\\nvcuvid.dll");
  }
  static void TearDownTestSuite() {
    if (cuvid_) FreeLibrary(cuvid_);
    if (cuda_) FreeLibrary(cuda_);
    SetEnvironmentVariableW(L"TAVREL_STANDIN_CUDA_ADAPTER", nullptr);
  }
  void SetUp() override {
    ASSERT_NE(cuda_, nullptr);
    ASSERT_NE(cuvid_, nullptr);
    win::ComPtr<ID3D11Device> device;
    ASSERT_TRUE(SUCCEEDED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                            D3D11_SDK_VERSION, &device, nullptr, nullptr)));
    standin::install_shared_handles(device.Get());
  }

  static inline HMODULE cuda_ = nullptr, cuvid_ = nullptr;
};

// Before the refusal below, which holds for the rest of the program.
TEST_F(NvdecGpuOutput, APictureTheTexturesCannotTakeComesThroughMemory) {
  auto decoder = open_nvdec_decoder({});
  ASSERT_TRUE(decoder) << decoder.error().chain();
  const std::vector<Bytes> pictures = fixtures::pictures_of(fixtures::fixture_hevc444_8_265_bytes());
  // The pool cannot be built (as on a device without shared handles): the picture is read back, not lost.
  SetEnvironmentVariableW(L"TAVREL_STANDIN_NVIDIA_FAIL", L"cuGraphicsD3D11RegisterResource=2");
  const DecodeResult failed = (*decoder)->decode(fixtures::packet_of(VideoCodec::Hevc, pictures[0], 96, 64, 1));
  SetEnvironmentVariableW(L"TAVREL_STANDIN_NVIDIA_FAIL", nullptr);
  ASSERT_TRUE(failed);
  EXPECT_TRUE(std::holds_alternative<CpuFrame>(*failed));
  // Nothing latched: the next picture builds the pool and stays on the GPU.
  const DecodeResult next = (*decoder)->decode(fixtures::packet_of(VideoCodec::Hevc, pictures[1], 96, 64, 2));
  ASSERT_TRUE(next);
  EXPECT_TRUE(std::holds_alternative<PlanesFrame>(*next));
}

TEST_F(NvdecGpuOutput, PicturesStayOnTheGpuUntilThePresenterRefusesThem) {
  ASSERT_FALSE(zero_copy_refused());
  auto decoder = open_nvdec_decoder({});
  ASSERT_TRUE(decoder) << decoder.error().chain();
  const std::vector<Bytes> pictures = fixtures::pictures_of(fixtures::fixture_hevc444_8_265_bytes());
  ASSERT_GE(pictures.size(), 3u);
  auto packet = [&](size_t index) {
    return fixtures::packet_of(VideoCodec::Hevc, pictures[index], 96, 64, 10 + index);
  };
  // Two pictures in two slots of one pool build, the first still held.
  const DecodeResult first = (*decoder)->decode(packet(0));
  ASSERT_TRUE(first);
  const auto* held = std::get_if<PlanesFrame>(&*first);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->width, 96u);
  EXPECT_EQ(held->height, 64u);
  EXPECT_FALSE(held->ten_bit);
  EXPECT_EQ(held->pts_ms, 10u);
  const DecodeResult second = (*decoder)->decode(packet(1));
  ASSERT_TRUE(second);
  const auto* next = std::get_if<PlanesFrame>(&*second);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->generation, held->generation);
  EXPECT_NE(next->handles[0], held->handles[0]);
  // The presenter cannot open them (another adapter): the same decoder reads the next picture back.
  refuse_zero_copy();
  const DecodeResult third = (*decoder)->decode(packet(2));
  ASSERT_TRUE(third);
  const auto* read_back = std::get_if<CpuFrame>(&*third);
  ASSERT_NE(read_back, nullptr);
  EXPECT_EQ(read_back->format, FrameFormat::Nv24);
  EXPECT_EQ(read_back->bytes.size(), size_t{96} * 64 * 3);
}

}  // namespace
}  // namespace tavrel::video
