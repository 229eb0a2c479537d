// Builds the viewer's list of decodable codecs round after round ("list"), or only makes and drops the Direct3D 11
// device that opening a hardware decoder makes ("device"), pausing for a line on its input after one round and
// again after ROUNDS more, so that the memory it holds can be read between. The list opens a decoder for each
// hardware codec to learn whether it opens, and each decoder makes a device of its own.
#include <windows.h>

#include <d3d11.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "common/win/com.hpp"
#include "playback/video/decodable_codecs.hpp"

using namespace tavrel;

namespace {

void make_device() {
  win::ComPtr<ID3D11Device> device;
  std::ignore = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr,
                                  D3D11_CREATE_DEVICE_VIDEO_SUPPORT | D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr, 0,
                                  D3D11_SDK_VERSION, &device, nullptr, nullptr);
}

void say_and_wait(const char* word) {
  std::printf("%s\n", word);
  std::fflush(stdout);
  char line[16];
  std::ignore = std::fgets(line, sizeof line, stdin);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc == 3 ? std::atoi(argv[1]) : 0;
  const std::string_view mode = argc == 3 ? argv[2] : "";
  if (rounds <= 0 || (mode != "list" && mode != "device")) {
    std::fputs("usage: codec_rounds ROUNDS list|device\n", stderr);
    return 2;
  }
  const auto round = [mode] {
    if (mode == "list") {
      std::ignore = video::decodable_codecs();
    } else {
      make_device();
    }
  };
  round();
  say_and_wait("warm");
  for (int at = 0; at < rounds; ++at) round();
  say_and_wait("done");
  return 0;
}
