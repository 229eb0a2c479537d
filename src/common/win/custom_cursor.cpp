#include "common/win/custom_cursor.hpp"

namespace tavrel::win {

Result<CustomCursor> CustomCursor::create(std::span<const uint8_t> rgba, uint32_t width, uint32_t height,
                                          uint32_t hotspot_x, uint32_t hotspot_y) {
  if (width == 0 || height == 0 || width > 1024 || height > 1024) {
    return fail("a pointer of {}x{} pixels cannot be shown", width, height);
  }
  if (rgba.size() != size_t{width} * height * 4) return fail("the pointer's pixels do not match its size");
  if (hotspot_x >= width || hotspot_y >= height) return fail("the pointer's hotspot lies outside it");

  // A top-down 32-bit colour bitmap whose alpha Windows uses as it is; the mask only has to exist.
  BITMAPV5HEADER header{.bV5Size = sizeof(BITMAPV5HEADER),
                        .bV5Width = static_cast<LONG>(width),
                        .bV5Height = -static_cast<LONG>(height),
                        .bV5Planes = 1,
                        .bV5BitCount = 32,
                        .bV5Compression = BI_BITFIELDS,
                        .bV5RedMask = 0x00FF0000,
                        .bV5GreenMask = 0x0000FF00,
                        .bV5BlueMask = 0x000000FF,
                        .bV5AlphaMask = 0xFF000000};
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  Owned<HBITMAP__, DeleteObject> colour(
      CreateDIBSection(screen, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0));
  ReleaseDC(nullptr, screen);
  if (!colour || !bits) return fail("Windows made no bitmap for the pointer");
  auto* out = static_cast<uint8_t*>(bits);
  for (size_t i = 0; i < size_t{width} * height; ++i) {
    out[i * 4 + 0] = rgba[i * 4 + 2];
    out[i * 4 + 1] = rgba[i * 4 + 1];
    out[i * 4 + 2] = rgba[i * 4 + 0];
    out[i * 4 + 3] = rgba[i * 4 + 3];
  }
  Owned<HBITMAP__, DeleteObject> mask(CreateBitmap(static_cast<int>(width), static_cast<int>(height), 1, 1, nullptr));
  if (!mask) return fail("Windows made no mask for the pointer");
  ICONINFO info{
      .fIcon = FALSE, .xHotspot = hotspot_x, .yHotspot = hotspot_y, .hbmMask = mask.get(), .hbmColor = colour.get()};
  HICON cursor = CreateIconIndirect(&info);
  if (!cursor) return fail("Windows refused the pointer's bitmap");
  return CustomCursor(cursor);
}

uint32_t system_cursor_size() {
  const int size = GetSystemMetrics(SM_CXCURSOR);
  return size > 0 ? static_cast<uint32_t>(size) : 32;
}

}  // namespace tavrel::win
