#pragma once

#include <cstdint>
#include <cstdio>
#include <format>
#include <optional>
#include <vector>

#include "common/base/bytes.hpp"
#include "common/base/file.hpp"

// The streams that the decoding benches play, as the runner writes them: IVF files.
namespace tavrel::bench {

struct IvfStream {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<Bytes> frames;
};

// A 32-byte header (its size at bytes 12 to 15), then each frame's 4-byte length, 8-byte time and bytes.
inline IvfStream ivf_frames(ByteView file) {
  IvfStream stream;
  if (file.size() >= 16) {
    stream.width = file[12] | (file[13] << 8);
    stream.height = file[14] | (file[15] << 8);
  }
  size_t at = 32;
  while (at + 12 <= file.size()) {
    const uint32_t length = file[at] | (file[at + 1] << 8) | (file[at + 2] << 16) | (uint32_t{file[at + 3]} << 24);
    at += 12;
    if (length > file.size() - at) break;
    stream.frames.emplace_back(file.begin() + static_cast<ptrdiff_t>(at),
                               file.begin() + static_cast<ptrdiff_t>(at + length));
    at += length;
  }
  return stream;
}

// The stream at `path`, or nothing once `program` has said why it could not be read.
inline std::optional<IvfStream> read_ivf(const char* program, const char* path) {
  auto file = File::open(path, File::Mode::Read);
  auto bytes = file ? file->read_to_end() : Result<Bytes>(fail("cannot open it"));
  if (!bytes) {
    std::fprintf(stderr, "%s: reading %s: %s\n", program, path, std::format("{}", bytes.error()).c_str());
    return std::nullopt;
  }
  return ivf_frames(*bytes);
}

}  // namespace tavrel::bench
