#include <windows.h>

#include <audioclient.h>
#include <ksmedia.h>
#include <mmdeviceapi.h>

#include <future>
#include <thread>

#include "common/win/com.hpp"
#include "common/win/handle.hpp"
#include "playback/audio/output_device.hpp"

// The default output device through WASAPI in shared mode, driven by its buffer event on a thread of its own. The
// system converts our float samples to the device's mix format, rate included, so a 44.1 kHz device plays a
// 48 kHz stream.
namespace tavrel::audio {

namespace {

using win::ComPtr;

constexpr DWORD kEventWait = 2000;  // ms; a device that stops signalling is looked at again this often

std::unexpected<OpenFailure> refused(OpenFailure::Step step, HRESULT result, std::string_view call) {
  return std::unexpected(OpenFailure{step, os_error(static_cast<uint32_t>(result)).context(std::string(call))});
}

WAVEFORMATEXTENSIBLE float_format(uint32_t sample_rate, uint8_t channels) {
  WAVEFORMATEXTENSIBLE format{};
  format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  format.Format.nChannels = channels;
  format.Format.nSamplesPerSec = sample_rate;
  format.Format.wBitsPerSample = 32;
  format.Format.nBlockAlign = static_cast<WORD>(channels * sizeof(float));
  format.Format.nAvgBytesPerSec = sample_rate * format.Format.nBlockAlign;
  format.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
  format.Samples.wValidBitsPerSample = 32;
  format.dwChannelMask = channels == 1   ? SPEAKER_FRONT_CENTER
                         : channels == 2 ? SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT
                                         : 0;
  format.SubFormat = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
  return format;
}

// One open device, on the thread that opened it.
struct Device {
  ComPtr<IAudioClient> client;
  ComPtr<IAudioRenderClient> render;
  win::Handle ready;  // signalled when the device wants more
  UINT32 buffer_frames = 0;
};

std::expected<Device, OpenFailure> open_device(uint32_t sample_rate, uint8_t channels) {
  using Step = OpenFailure::Step;
  ComPtr<IMMDeviceEnumerator> enumerator;
  HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, IID_PPV_ARGS(&enumerator));
  if (FAILED(hr)) return refused(Step::NoDevice, hr, "CoCreateInstance(MMDeviceEnumerator)");
  ComPtr<IMMDevice> endpoint;
  hr = enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &endpoint);
  if (FAILED(hr)) return refused(Step::NoDevice, hr, "GetDefaultAudioEndpoint");

  Device device;
  hr = endpoint->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                          reinterpret_cast<void**>(device.client.GetAddressOf()));
  if (FAILED(hr)) return refused(Step::Build, hr, "IMMDevice::Activate");
  const WAVEFORMATEXTENSIBLE format = float_format(sample_rate, channels);
  constexpr DWORD kFlags =
      AUDCLNT_STREAMFLAGS_EVENTCALLBACK | AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY;
  hr = device.client->Initialize(AUDCLNT_SHAREMODE_SHARED, kFlags, 0, 0, &format.Format, nullptr);
  if (FAILED(hr)) return refused(Step::Build, hr, "IAudioClient::Initialize");
  auto ready = win::own(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  if (!ready) return std::unexpected(OpenFailure{Step::Build, std::move(ready).error().context("CreateEventW")});
  device.ready = std::move(*ready);
  hr = device.client->SetEventHandle(device.ready.get());
  if (FAILED(hr)) return refused(Step::Build, hr, "IAudioClient::SetEventHandle");
  hr = device.client->GetBufferSize(&device.buffer_frames);
  if (FAILED(hr)) return refused(Step::Build, hr, "IAudioClient::GetBufferSize");
  hr = device.client->GetService(IID_PPV_ARGS(&device.render));
  if (FAILED(hr)) return refused(Step::Build, hr, "IAudioClient::GetService(IAudioRenderClient)");
  // The first buffer goes out silent, so that the device has something while the first event is on its way.
  BYTE* data = nullptr;
  if (SUCCEEDED(device.render->GetBuffer(device.buffer_frames, &data))) {
    device.render->ReleaseBuffer(device.buffer_frames, AUDCLNT_BUFFERFLAGS_SILENT);
  }
  hr = device.client->Start();
  if (FAILED(hr)) return refused(Step::Start, hr, "IAudioClient::Start");
  return device;
}

// The device's thread: waits for the device's event, fills what it has room for, until told to stop. Nothing here
// allocates or logs; failures are counted for the session's side.
void feed_device(Device& device, DeviceFeed& feed, HANDLE stop, uint8_t channels) {
  const HANDLE waits[] = {stop, device.ready.get()};
  for (;;) {
    const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, kEventWait);
    if (woke == WAIT_OBJECT_0) break;
    if (woke != WAIT_OBJECT_0 + 1) continue;
    UINT32 padding = 0;
    HRESULT hr = device.client->GetCurrentPadding(&padding);
    if (FAILED(hr)) {
      feed.count_error(static_cast<uint32_t>(hr));
      continue;
    }
    const UINT32 frames = device.buffer_frames - padding;
    if (frames == 0) continue;
    BYTE* data = nullptr;
    hr = device.render->GetBuffer(frames, &data);
    if (FAILED(hr)) {
      feed.count_error(static_cast<uint32_t>(hr));
      continue;
    }
    feed.fill(std::span<float>(reinterpret_cast<float*>(data), size_t{frames} * channels));
    hr = device.render->ReleaseBuffer(frames, 0);
    if (FAILED(hr)) feed.count_error(static_cast<uint32_t>(hr));
  }
  device.client->Stop();
}

class WasapiStream final : public OutputStream {
 public:
  WasapiStream(win::Handle stop, std::thread thread) : stop_(std::move(stop)), thread_(std::move(thread)) {}
  ~WasapiStream() override {
    SetEvent(stop_.get());
    thread_.join();
  }

 private:
  win::Handle stop_;
  std::thread thread_;
};

}  // namespace

std::expected<std::unique_ptr<OutputStream>, OpenFailure> open_default_output(uint32_t sample_rate, uint8_t channels,
                                                                              DeviceFeed feed) {
  auto stop = win::own(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!stop) return std::unexpected(OpenFailure{OpenFailure::Step::Build, std::move(stop).error()});
  // The device is opened on its own thread, which keeps it: COM objects stay in the apartment that made them.
  std::promise<std::optional<OpenFailure>> opened;
  auto outcome = opened.get_future();
  std::thread thread;
  try {
    thread = std::thread([sample_rate, channels, feed = std::move(feed), stop_event = stop->get(),
                          opened = std::move(opened)]() mutable {
      const win::Apartment apartment(COINIT_MULTITHREADED);
      auto device = open_device(sample_rate, channels);
      if (!device) {
        opened.set_value(std::move(device).error());
        return;
      }
      opened.set_value(std::nullopt);
      SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
      feed_device(*device, feed, stop_event, channels);
    });
  } catch (const std::system_error& failure) {
    return std::unexpected(OpenFailure{OpenFailure::Step::Build, Error(failure.what()).context("starting its thread")});
  }
  if (auto failure = outcome.get()) {
    thread.join();
    return std::unexpected(std::move(*failure));
  }
  return std::make_unique<WasapiStream>(std::move(*stop), std::move(thread));
}

}  // namespace tavrel::audio
