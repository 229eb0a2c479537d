// The H.264 decoder alone, for as long as a session lasts: a stream's pictures again and again through Media
// Foundation's transform as a bare caller drives it, or through the product's decode path, with the working set
// reported as it goes. Where the bare loop grows as ours does, the growth is the platform's, not ours.
#include <windows.h>

#include <d3d10.h>
#include <d3d11.h>
#include <mfapi.h>
#include <mferror.h>
#include <mftransform.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "bench/ivf.hpp"
#include "common/base/panic.hpp"
#include "common/base/process.hpp"
#include "common/base/scope.hpp"
#include "common/win/com.hpp"
#include "playback/video/frame_buffers.hpp"
#include "playback/video/stream_decoder.hpp"

namespace tavrel::bench {
namespace {

using win::ComPtr;
using Clock = std::chrono::steady_clock;

// What the process's heaps hold in use: blocks and bytes, walked heap by heap.
std::pair<uint64_t, uint64_t> heap_use() {
  HANDLE heaps[64];
  const DWORD count = GetProcessHeaps(64, heaps);
  uint64_t blocks = 0, bytes = 0;
  for (DWORD i = 0; i < std::min<DWORD>(count, 64); ++i) {
    if (!HeapLock(heaps[i])) continue;
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heaps[i], &entry)) {
      if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) == 0) continue;
      ++blocks;
      bytes += entry.cbData;
    }
    HeapUnlock(heaps[i]);
  }
  return {blocks, bytes};
}

// Prints the working set every `every` pictures' worth of time: "at <seconds> s: <MiB> MiB after <n> pictures",
// with what the heaps hold.
class Reporter {
 public:
  explicit Reporter(std::chrono::seconds every) : every_(every) {}
  void picture() {
    ++pictures_;
    if (const auto now = Clock::now(); now >= next_) {
      PROCESS_MEMORY_COUNTERS counters{.cb = sizeof(counters)};
      ensure(GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)) != 0, "the working set is read");
      const auto [blocks, bytes] = heap_use();
      std::printf("at %lld s: %.1f MiB after %llu pictures; heaps hold %llu blocks, %.1f MiB\n",
                  static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(now - start_).count()),
                  static_cast<double>(counters.WorkingSetSize) / (1 << 20), static_cast<unsigned long long>(pictures_),
                  static_cast<unsigned long long>(blocks), static_cast<double>(bytes) / (1 << 20));
      std::fflush(stdout);
      next_ += every_;
    }
  }

 private:
  std::chrono::seconds every_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point next_ = start_;
  uint64_t pictures_ = 0;
};

void ok(HRESULT result, const char* what) { ensure(SUCCEEDED(result), what); }

// Media Foundation's H.264 decoder driven as its documentation has a synchronous transform driven: input types set,
// NV12 out, each frame in a sample of its own memory, each picture into a buffer of the size the transform asks for
// or into a sample it makes.
void decode_bare(const std::vector<Bytes>& frames, uint32_t width, uint32_t height, bool with_device, bool read,
                 Clock::time_point until, Reporter& reporter) {
  ok(MFStartup(MF_VERSION, MFSTARTUP_NOSOCKET), "Media Foundation starts");
  const MFT_REGISTER_TYPE_INFO input{MFMediaType_Video, MFVideoFormat_H264};
  IMFActivate** found = nullptr;
  UINT32 count = 0;
  ok(MFTEnumEx(MFT_CATEGORY_VIDEO_DECODER, MFT_ENUM_FLAG_SYNCMFT | MFT_ENUM_FLAG_SORTANDFILTER, &input, nullptr, &found,
               &count),
     "the decoders are listed");
  ensure(count > 0, "an H.264 decoder is registered");
  ComPtr<IMFTransform> transform;
  ok(found[0]->ActivateObject(IID_PPV_ARGS(&transform)), "the decoder activates");
  for (UINT32 i = 0; i < count; ++i) found[i]->Release();
  CoTaskMemFree(found);
  ComPtr<ID3D11Device> device;
  ComPtr<IMFDXGIDeviceManager> manager;
  // With a device, as the product offers one, the transform decodes into Direct3D textures of its own.
  if (with_device) {
    ok(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr,
                         D3D11_CREATE_DEVICE_VIDEO_SUPPORT | D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr, 0,
                         D3D11_SDK_VERSION, &device, nullptr, nullptr),
       "a Direct3D 11 device");
    ComPtr<ID3D10Multithread> multithread;
    ok(device.As(&multithread), "the device's lock");
    multithread->SetMultithreadProtected(TRUE);
    UINT token = 0;
    ok(MFCreateDXGIDeviceManager(&token, &manager), "a device manager");
    ok(manager->ResetDevice(device.Get(), token), "the manager holds the device");
    ok(transform->ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER, reinterpret_cast<ULONG_PTR>(manager.Get())),
       "the decoder takes the device");
  }
  ComPtr<IMFMediaType> type;
  ok(MFCreateMediaType(&type), "a media type");
  ok(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video), "video");
  ok(type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_H264), "H.264");
  ok(MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, width, height), "the frame size");
  ok(transform->SetInputType(0, type.Get(), 0), "the input type is taken");
  const auto set_output = [&] {
    for (DWORD index = 0;; ++index) {
      ComPtr<IMFMediaType> offered;
      ok(transform->GetOutputAvailableType(0, index, &offered), "an NV12 output is offered");
      GUID subtype{};
      ok(offered->GetGUID(MF_MT_SUBTYPE, &subtype), "the output's subtype");
      if (subtype != MFVideoFormat_NV12) continue;
      ok(transform->SetOutputType(0, offered.Get(), 0), "NV12 is taken");
      return;
    }
  };
  set_output();
  ok(transform->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0), "streaming begins");

  LONGLONG time = 0;
  while (Clock::now() < until) {
    for (const Bytes& frame : frames) {
      ComPtr<IMFMediaBuffer> data;
      ok(MFCreateMemoryBuffer(static_cast<DWORD>(frame.size()), &data), "an input buffer");
      BYTE* bytes = nullptr;
      ok(data->Lock(&bytes, nullptr, nullptr), "the input buffer locks");
      std::memcpy(bytes, frame.data(), frame.size());
      ok(data->Unlock(), "the input buffer unlocks");
      ok(data->SetCurrentLength(static_cast<DWORD>(frame.size())), "the input's length");
      ComPtr<IMFSample> sample;
      ok(MFCreateSample(&sample), "an input sample");
      ok(sample->AddBuffer(data.Get()), "the input sample holds its buffer");
      ok(sample->SetSampleTime(time += 333'333), "the input's time");
      ok(transform->ProcessInput(0, sample.Get(), 0), "the frame goes in");
      for (;;) {
        MFT_OUTPUT_STREAM_INFO info{};
        ok(transform->GetOutputStreamInfo(0, &info), "the output's needs");
        ComPtr<IMFSample> out;
        if ((info.dwFlags & MFT_OUTPUT_STREAM_PROVIDES_SAMPLES) == 0) {
          ComPtr<IMFMediaBuffer> buffer;
          ok(MFCreateMemoryBuffer(std::max<DWORD>(info.cbSize, 1), &buffer), "an output buffer");
          ok(MFCreateSample(&out), "an output sample");
          ok(out->AddBuffer(buffer.Get()), "the output sample holds its buffer");
        }
        MFT_OUTPUT_DATA_BUFFER output{0, out.Get(), 0, nullptr};
        DWORD status = 0;
        const HRESULT result = transform->ProcessOutput(0, 1, &output, &status);
        if (output.pEvents) output.pEvents->Release();
        ComPtr<IMFSample> made;
        if (!out) made.Attach(output.pSample);
        if (result == MF_E_TRANSFORM_STREAM_CHANGE) {
          set_output();
          continue;
        }
        if (result == MF_E_TRANSFORM_NEED_MORE_INPUT) break;
        ok(result, "a picture comes out");
        if (read) {  // into memory, as a caller that shows it without a device of its own must
          ComPtr<IMFMediaBuffer> contiguous;
          ok((out ? out : made)->ConvertToContiguousBuffer(&contiguous), "the picture as one buffer");
          BYTE* picture = nullptr;
          ok(contiguous->Lock(&picture, nullptr, nullptr), "the picture locks");
          ok(contiguous->Unlock(), "the picture unlocks");
        }
        reporter.picture();
      }
    }
  }
}

// As the decode thread runs it: each picture's memory comes back once the window has it in a texture.
void decode_ours(const std::vector<Bytes>& frames, uint32_t width, uint32_t height, Clock::time_point until,
                 Reporter& reporter) {
  auto buffers = std::make_shared<video::FrameBuffers>();
  // The settings a viewer has when none is set, and its zero-copy refusal before any presenter refused.
  video::StreamDecoder decoder(buffers, {}, std::make_shared<video::ZeroCopyRefusal>());
  uint64_t pts = 0;
  while (Clock::now() < until) {
    for (const Bytes& frame : frames) {
      wire::EncodedPacket packet{.pts_ms = ++pts,
                                 .keyframe = pts == 1,
                                 .codec = VideoCodec::H264,
                                 .width = width,
                                 .height = height,
                                 .data = SharedBytes(frame)};
      auto picture = decoder.decode(packet);
      if (!picture) continue;
      reporter.picture();
      buffers->give_back(std::move(*picture));
    }
  }
}

}  // namespace
}  // namespace tavrel::bench

// decoder_memory bare|bare-device|bare-device-read|ours STREAM.ivf SECONDS
int main(int argc, char** argv) {
  using namespace tavrel;
  const std::string_view way = argc == 4 ? argv[1] : "";
  if (way != "bare" && way != "bare-device" && way != "bare-device-read" && way != "ours") {
    std::fprintf(stderr, "usage: decoder_memory bare|bare-device|bare-device-read|ours STREAM.ivf SECONDS\n");
    return 2;
  }
  const auto stream = bench::read_ivf("decoder_memory", argv[2]);
  if (!stream) return 1;
  ensure(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)), "COM starts");
  const std::vector<Bytes>& frames = stream->frames;
  const uint32_t width = stream->width;
  const uint32_t height = stream->height;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[3]));
  bench::Reporter reporter(std::chrono::seconds(10));
  if (way == "ours") {
    bench::decode_ours(frames, width, height, until, reporter);
  } else {
    bench::decode_bare(frames, width, height, way != "bare", way == "bare-device-read", until, reporter);
  }
  // The figures are out. Media Foundation's threads and a Direct3D device may still be winding down, and under Wine
  // a device alive as the process ends can crash the exit, which would throw the figures away with it.
  std::fflush(stdout);
  end_process_now(0);
}
