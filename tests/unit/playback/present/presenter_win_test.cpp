#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <psapi.h>

#include <algorithm>
#include <cstring>

#include "playback/present/presenter_win.hpp"
#include "playback/video/zero_copy.hpp"
#include "unit/playback/present/back_buffer_win.hpp"

namespace tavrel::present {
namespace {

using ::testing::HasSubstr;
using video::CpuFrame;
using video::FrameFormat;

// A window of its own for each test, never shown: the swap chain needs one, the screen does not.
class PresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = CreateWindowExW(0, L"STATIC", L"presenter test", WS_OVERLAPPEDWINDOW, 0, 0, 336, 279, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window_, nullptr);
    auto made = Presenter::create(window_, 0, 0, nullptr, {.zero_copy_refusal = refusal_});
    ASSERT_TRUE(made) << made.error().chain();
    presenter_ = std::move(*made);
  }
  void TearDown() override {
    presenter_.reset();
    DestroyWindow(window_);
  }

  static CpuFrame frame(FrameFormat format, uint32_t width, uint32_t height, size_t bytes) {
    return {.bytes = Bytes(bytes, 0x80), .width = width, .height = height, .format = format};
  }

  HWND window_ = nullptr;
  std::shared_ptr<video::ZeroCopyRefusal> refusal_ = std::make_shared<video::ZeroCopyRefusal>();
  std::unique_ptr<Presenter> presenter_;
};

TEST_F(PresenterTest, StartsAtOnePixelOnAnSdrSurface) {
  EXPECT_EQ(presenter_->picture_width(), 1u);
  EXPECT_EQ(presenter_->picture_height(), 1u);
  EXPECT_FALSE(presenter_->surface().encoding.is_pq());
}

TEST_F(PresenterTest, APictureItCannotTakeDropsOnlyThatPicture) {
  struct Case {
    video::DecodedFrame frame;
    std::string_view error;
  };
  const Case refused[] = {
      {frame(FrameFormat::Nv12, 64, 32, 64 * 32 - 1), "holds 2047 bytes, fewer than the 2048 of its luma plane"},
      {frame(FrameFormat::P410, 16, 16, 100), "fewer than the 512 of its luma plane"},
      {frame(FrameFormat::Bgra8, 40000, 2, 16), "larger than this GPU can hold"},
      {video::TextureFrame{.handle = 4, .width = 64, .height = 32}, "opening the decoder's texture"},
  };
  for (const Case& c : refused) {
    const auto result = presenter_->upload_frame(c.frame, {});
    ASSERT_FALSE(result) << c.error;
    EXPECT_THAT(result.error().chain(), HasSubstr(c.error));
  }
  // Luma alone, chroma cut short, a short Bgra8 picture and a zero size are all drawn.
  for (const CpuFrame& good :
       {frame(FrameFormat::Nv12, 64, 32, 64 * 32), frame(FrameFormat::P010, 64, 32, 64 * 32 * 2 + 7),
        frame(FrameFormat::Nv24, 63, 31, 63 * 31 * 3), frame(FrameFormat::Bgra8, 64, 32, 10),
        frame(FrameFormat::Bgra8, 0, 0, 0)}) {
    const auto result = presenter_->upload_frame(good, {"fps 60"});
    EXPECT_TRUE(result) << result.error().chain() << " " << video::format_name(good.format);
  }
  EXPECT_EQ(presenter_->picture_width(), 1u);
  EXPECT_TRUE(presenter_->redraw({}));
}

// The refusal is the one the presenter was handed, which the decoders read.
TEST_F(PresenterTest, ATextureItCannotOpenTurnsTheDecodersToReadingBack) {
  ASSERT_FALSE(refusal_->refused());
  // A handle this device cannot open, as one of a decoder on another adapter is.
  const auto result =
      presenter_->upload_frame(video::TextureFrame{.handle = 0x1234, .generation = 1, .width = 64, .height = 32}, {});
  ASSERT_FALSE(result);
  EXPECT_THAT(result.error().chain(), HasSubstr("OpenSharedResource1"));
  EXPECT_TRUE(refusal_->refused());
  // The pictures read back instead are drawn.
  EXPECT_TRUE(presenter_->upload_frame(frame(FrameFormat::Nv12, 64, 32, 64 * 32 * 3 / 2), {}));
}

TEST_F(PresenterTest, PlanesItCannotOpenTurnTheDecodersToReadingBack) {
  ASSERT_FALSE(refusal_->refused());
  const auto result = presenter_->upload_frame(
      video::PlanesFrame{.handles = {0x1234, 0x1238, 0x123C}, .generation = 1, .width = 64, .height = 32}, {});
  ASSERT_FALSE(result);
  EXPECT_THAT(result.error().chain(), HasSubstr("opening the decoder's planes: OpenSharedResource1"));
  EXPECT_TRUE(refusal_->refused());
}

TEST_F(PresenterTest, ResizeTakesTheNewSizeAndIgnoresAZeroSide) {
  ASSERT_TRUE(presenter_->upload_frame(frame(FrameFormat::Bgra8, 160, 90, 160 * 90 * 4), {}));
  ASSERT_TRUE(presenter_->resize(0, 200));
  const uint32_t width = presenter_->window_width();
  ASSERT_TRUE(presenter_->resize(400, 300));
  EXPECT_NE(width, 0u);
  EXPECT_EQ(presenter_->window_width(), 400u);
  EXPECT_EQ(presenter_->window_height(), 300u);
  EXPECT_TRUE(presenter_->redraw({}));
}

TEST_F(PresenterTest, TheHostsPointerIsDrawnOverTheStatusPanel) {
  // A picture filling the window, the panel at its top-left corner, and an opaque white pointer there too.
  ASSERT_TRUE(presenter_->resize(320, 180));
  auto image = std::make_shared<OverlayImage>(OverlayImage{8, 8, std::vector<uint8_t>(8 * 8 * 4, 255)});
  presenter_->set_host_pointer(PointerPicture{.serial = 1, .image = std::move(image)});
  uint32_t corner = 0;
  const PaintStep read = [&](ID3D11Device* device, ID3D11DeviceContext* context, ID3D11RenderTargetView* target) {
    const auto buffer = test::read_back_buffer(device, context, target);
    ASSERT_TRUE(buffer);
    std::memcpy(&corner, buffer->pixels.data() + (2 * size_t{buffer->width} + 2) * buffer->pixel_bytes, 4);
  };
  // Four bytes a pixel whichever format the surface has: the pointer's pixels, then the same with the panel.
  const CpuFrame grey = frame(FrameFormat::Bgra8, 320, 180, 320 * 180 * 4);
  ASSERT_TRUE(presenter_->upload_frame(grey, {}, &read));
  const uint32_t pointer_alone = corner;
  const auto drawn = presenter_->upload_frame(grey, {"SESSION"}, &read);
  ASSERT_TRUE(drawn) << drawn.error().chain();
  EXPECT_NE(pointer_alone & 0xFFFFFF, 0u);
  // Under the panel's dark veil the white would be some 25% grey.
  EXPECT_EQ(corner, pointer_alone) << std::hex << corner << " " << pointer_alone;
}

// What the process holds in memory, as Windows counts its working set.
size_t working_set() {
  PROCESS_MEMORY_COUNTERS counters{.cb = sizeof(counters)};
  return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)) ? counters.WorkingSetSize : 0;
}

// A stream of YUV pictures costs the presenter their planes, and not a texture and a copy for pictures of four bytes
// a pixel beside them, which a 1080p stream would carry for nothing at 8 MB each.
TEST_F(PresenterTest, AYuvStreamHoldsNothingForFourBytePictures) {
  ASSERT_TRUE(presenter_->upload_frame(frame(FrameFormat::Nv12, 64, 32, 64 * 32 * 3 / 2), {}));
  const CpuFrame picture = frame(FrameFormat::Nv12, 1920, 1080, 1920 * 1080 * 3 / 2);
  const size_t before = working_set();
  ASSERT_NE(before, 0u);
  ASSERT_TRUE(presenter_->upload_frame(picture, {}));
  const size_t grown = working_set() - std::min(before, working_set());
  EXPECT_LT(grown, size_t{1920} * 1080 * 4) << grown;
}

TEST_F(PresenterTest, AnotherWindowSharesTheDevice) {
  HWND second = CreateWindowExW(0, L"STATIC", L"second", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  auto other = Presenter::create(second, 32, 32, presenter_->context(), {});
  ASSERT_TRUE(other) << other.error().chain();
  EXPECT_EQ((*other)->context()->device.Get(), presenter_->context()->device.Get());
  other->reset();
  DestroyWindow(second);
}

}  // namespace
}  // namespace tavrel::present
