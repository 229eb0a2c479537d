// NVIDIA's texture pool and the presenter's import of its plane sets, run to the picture on the screen: the CUDA
// stand-in writes known planes into the pool's real Direct3D 11 textures, and the shared-handle stand-in lets the
// presenter open them where they lie. Each picture drawn that way must match the same picture uploaded from memory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <set>
#include <thread>

#include "playback/present/presenter_win.hpp"
#include "playback/video/nvdec_texture_pool_win.hpp"
#include "playback/video/zero_copy.hpp"
#include "standins/d3d11shared/shared_handles_win.hpp"
#include "unit/playback/present/back_buffer_win.hpp"

namespace tavrel::present {
namespace {

using ::testing::HasSubstr;
using video::CpuFrame;
using video::FrameFormat;
using video::PlanesFrame;
using video::nvdec::CudaD3d11Device;
using video::nvdec::NvidiaDriver;
using video::nvdec::SharedTexturePool;

// A decoded 4:4:4 picture as NVDEC leaves it: Y, Cb and Cr planes of `pitch` bytes a row, each starting on an even
// row, samples of 16 bits with 10 significant in the high bits for 10-bit pictures. Picture n differs in every
// plane, and Cb and Cr run along different axes, so that a swapped or shifted plane shows.
struct DevicePicture {
  uint32_t width, height, pitch;
  bool ten_bit;
  std::vector<uint8_t> memory;

  DevicePicture(uint32_t w, uint32_t h, bool wide, int n) : width(w), height(h), pitch(w * 2 + 64), ten_bit(wide) {
    const size_t plane_rows = (h + 1) & ~1u;
    memory.assign(plane_rows * pitch * 3, 0xEE);
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        put(0, x, y, 16 + (x * 3 + y * 5 + n * 40) % 219);
        put(1, x, y, 16 + (x * 11 + n * 70) % 224);
        put(2, x, y, 16 + (y * 13 + n * 30) % 224);
      }
    }
  }
  size_t offset(int plane, uint32_t x, uint32_t y) const {
    return plane * ((height + 1) & ~1u) * size_t{pitch} + y * size_t{pitch} + x * (ten_bit ? 2 : 1);
  }
  void put(int plane, uint32_t x, uint32_t y, uint32_t value) {
    if (ten_bit) {
      const uint16_t sample = static_cast<uint16_t>((value << 2 | (value >> 6)) << 6);
      std::memcpy(&memory[offset(plane, x, y)], &sample, 2);
    } else {
      memory[offset(plane, x, y)] = static_cast<uint8_t>(value);
    }
  }
  CUdeviceptr address() const { return reinterpret_cast<CUdeviceptr>(memory.data()); }

  // The same picture as a decoder that reads back hands it over: Nv24 or P410.
  CpuFrame in_memory() const {
    const size_t sample = ten_bit ? 2 : 1, pixels = size_t{width} * height;
    Bytes bytes(pixels * 3 * sample);
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const size_t at = (size_t{y} * width + x) * sample;
        std::memcpy(&bytes[at], &memory[offset(0, x, y)], sample);
        std::memcpy(&bytes[pixels * sample + 2 * at], &memory[offset(1, x, y)], sample);
        std::memcpy(&bytes[pixels * sample + 2 * at + sample], &memory[offset(2, x, y)], sample);
      }
    }
    return {.bytes = std::move(bytes),
            .width = width,
            .height = height,
            .format = ten_bit ? FrameFormat::P410 : FrameFormat::Nv24};
  }
};

class PlanesImportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The stand-in drivers, loaded from the build before the viewer asks for them by name, so that it finds them.
    SetEnvironmentVariableW(L"TAVREL_STANDIN_CUDA_ADAPTER", L"1");
    ASSERT_NE(LoadLibraryW(L"standins\\nvcuda.dll"), nullptr);
    ASSERT_NE(LoadLibraryW(L"standins\\nvcuvid.dll"), nullptr);
  }

  void SetUp() override {
    window_ = CreateWindowExW(0, L"STATIC", L"planes", WS_OVERLAPPEDWINDOW, 0, 0, 336, 279, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window_, nullptr);
    auto made = Presenter::create(window_, 0, 0, nullptr, {.zero_copy_refusal = refusal_});
    ASSERT_TRUE(made) << made.error().chain();
    presenter_ = std::move(*made);
    standin::install_shared_handles(device());
    auto driver = NvidiaDriver::load();
    ASSERT_TRUE(driver) << driver.error().chain();
    driver_.emplace(std::move(*driver));
    auto cuda = video::nvdec::open_cuda_device(*driver_);
    ASSERT_TRUE(cuda) << cuda.error().chain();
    cuda_.emplace(std::move(*cuda));
    ASSERT_EQ(driver_->cuCtxPushCurrent_v2(cuda_->context.get()), CUDA_SUCCESS);
  }
  void TearDown() override {
    if (driver_ && cuda_) driver_->cuCtxPopCurrent_v2(nullptr);
    presenter_.reset();
    DestroyWindow(window_);
  }

  ID3D11Device* device() const { return presenter_->context()->device.Get(); }

  // A pool on the presenter's own device: Wine opens a texture only on the device that made it.
  SharedTexturePool pool_on_presenter_device() {
    auto pool =
        SharedTexturePool::create(CudaD3d11Device{presenter_->context()->device, presenter_->context()->context});
    EXPECT_TRUE(pool) << pool.error().chain();
    return std::move(*pool);
  }

  PlanesFrame copy(SharedTexturePool& pool, const DevicePicture& picture) {
    const auto ensured = pool.ensure(*driver_, picture.width, picture.height, picture.ten_bit);
    EXPECT_TRUE(ensured) << ensured.error().chain();
    auto frame = pool.copy_in(*driver_, picture.address(), picture.pitch, 0);
    EXPECT_TRUE(frame) << frame.error().chain();
    EXPECT_TRUE(frame && *frame) << "every slot is held";
    return frame && *frame ? **frame : PlanesFrame{};
  }

  // What the presenter drew for `frame`, read from the window's back buffer just before it is shown.
  std::vector<uint8_t> drawn(const video::DecodedFrame& frame) {
    std::vector<uint8_t> pixels;
    const PaintStep read = [&](ID3D11Device* device, ID3D11DeviceContext* context, ID3D11RenderTargetView* target) {
      auto buffer = test::read_back_buffer(device, context, target);
      ASSERT_TRUE(buffer);
      pixels = std::move(buffer->pixels);
    };
    const auto result = presenter_->upload_frame(frame, {}, &read);
    EXPECT_TRUE(result) << result.error().chain();
    return pixels;
  }

  // The picture drawn from the pool's textures is the one drawn from memory, and it is a picture, not a flat fill.
  void expect_drawn_as(const PlanesFrame& frame, const DevicePicture& picture) {
    const std::vector<uint8_t> imported = drawn(frame);
    const std::vector<uint8_t> expected = drawn(picture.in_memory());
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(imported.size(), expected.size());
    std::set<uint32_t> colours;
    for (size_t at = 0; at + 4 <= expected.size(); at += 4) {
      uint32_t pixel;
      std::memcpy(&pixel, &expected[at], 4);
      colours.insert(pixel);
    }
    EXPECT_GT(colours.size(), 100u);
    size_t differing = 0, largest = 0;
    for (size_t at = 0; at < expected.size(); ++at) {
      const size_t difference = std::abs(int(imported[at]) - int(expected[at]));
      differing += difference != 0;
      largest = std::max(largest, difference);
    }
    EXPECT_EQ(differing, 0u) << "the imported planes drew another picture; the largest difference is " << largest;
  }

  // Direct3D lets a texture go once its device has finished with it, which may be a moment after the last release.
  static size_t live_textures_settled(size_t expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (standin::live_shared_textures() != expected && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    return standin::live_shared_textures();
  }

  HWND window_ = nullptr;
  std::shared_ptr<video::ZeroCopyRefusal> refusal_ = std::make_shared<video::ZeroCopyRefusal>();
  std::unique_ptr<Presenter> presenter_;
  std::optional<NvidiaDriver> driver_;
  std::optional<video::nvdec::CudaDevice> cuda_;
};

TEST_F(PlanesImportTest, DrawsThePoolsPlanesAsThePictureInMemory) {
  for (const bool ten_bit : {false, true}) {
    SharedTexturePool pool = pool_on_presenter_device();
    for (int n = 0; n < 3; ++n) {  // the first picture imports the slot, the later ones reuse their imports
      const DevicePicture picture(64, 36, ten_bit, n);
      const PlanesFrame frame = copy(pool, picture);
      EXPECT_EQ(frame.ten_bit, ten_bit);
      SCOPED_TRACE(testing::Message() << "10-bit " << ten_bit << ", picture " << n);
      expect_drawn_as(frame, picture);
    }
    // A new window size: the slots imported before it are fitted to it too, as a picture in memory is. The four
    // pictures after it come back round to slots imported at the old size.
    const auto resized = presenter_->resize(ten_bit ? 336 : 200, ten_bit ? 279 : 150);
    ASSERT_TRUE(resized) << resized.error().chain();
    for (int n = 3; n < 7; ++n) {
      const DevicePicture picture(64, 36, ten_bit, n);
      SCOPED_TRACE(testing::Message() << "10-bit " << ten_bit << ", after the resize, picture " << n);
      expect_drawn_as(copy(pool, picture), picture);
    }
    pool.release_slots(*driver_);
  }
}

TEST_F(PlanesImportTest, AHeldFrameKeepsItsSlotThroughRotationAndRebuild) {
  SharedTexturePool pool = pool_on_presenter_device();
  const DevicePicture first(64, 36, false, 0);
  const PlanesFrame held = copy(pool, first);
  for (int n = 1; n <= 6; ++n) (void)copy(pool, DevicePicture(64, 36, false, n));  // each let go at once
  // Every slot held: nothing is written, and the decoder reads the picture back instead.
  std::vector<PlanesFrame> queued{held};
  for (int n = 0; n < 3; ++n) queued.push_back(copy(pool, DevicePicture(64, 36, false, 10 + n)));
  auto none = pool.copy_in(*driver_, first.address(), first.pitch, 0);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  queued.resize(1);
  // A new size rebuilds the pool; the frame still queued from the old build keeps its textures and handles.
  const DevicePicture larger(80, 44, false, 20);
  const PlanesFrame after = copy(pool, larger);
  EXPECT_GT(after.generation, held.generation);
  expect_drawn_as(held, first);
  expect_drawn_as(after, larger);
}

TEST_F(PlanesImportTest, ANewBuildEvictsTheImportsOfOlderOnes) {
  SharedTexturePool pool = pool_on_presenter_device();
  for (int n = 0; n < 4; ++n) (void)drawn(copy(pool, DevicePicture(64, 36, false, n)));  // all four slots imported
  EXPECT_EQ(live_textures_settled(12), 12u);
  const DevicePicture larger(80, 44, false, 9);
  expect_drawn_as(copy(pool, larger), larger);
  // Only the new build's twelve planes are left: neither the pool nor the presenter keeps an old one.
  EXPECT_EQ(live_textures_settled(12), 12u);
  pool.release_slots(*driver_);
}

TEST_F(PlanesImportTest, PlanesOfAnotherDeviceTurnTheDecodersToReadingBack) {
  auto own = video::nvdec::d3d11_device_for_cuda(*driver_, 0);
  ASSERT_TRUE(own) << own.error().chain();
  auto pool = SharedTexturePool::create(std::move(*own));
  ASSERT_TRUE(pool) << pool.error().chain();
  const PlanesFrame frame = copy(*pool, DevicePicture(64, 36, false, 0));
  const auto result = presenter_->upload_frame(frame, {});
  ASSERT_FALSE(result);
  EXPECT_THAT(result.error().chain(), HasSubstr("opening the decoder's planes: OpenSharedResource1"));
  EXPECT_TRUE(refusal_->refused());
  pool->release_slots(*driver_);
}

}  // namespace
}  // namespace tavrel::present
