// A hardware HEVC decoder's Media Foundation transform for a computer without one, registered as such by
// DllRegisterServer. It follows the stream as a decoder does: its output is the coded size and bit depth of the
// latest sequence parameter set, P010 offered before NV12 for 10-bit streams, and a new size is a stream change
// that the caller must answer with a new output type. Each picture is a known one: luma (x + 2y + n) mod 220 + 16
// for picture n, chroma 128; TAVREL_STANDIN_HEVC_FAIL_AT=n fails picture n. It holds at most one input, and
// refuses what a decoder would: input before an input type, output of a size that is no longer the stream's.
#include <windows.h>

#include <mfapi.h>
#include <mferror.h>
#include <mftransform.h>
#include <olectl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <optional>

#include "standins/mfhevc/sequence_size.hpp"

namespace {

// {6f1d2c88-3a57-4b0e-9d42-1c7b5e9a3f61}
constexpr CLSID kTransformClass = {0x6f1d2c88, 0x3a57, 0x4b0e, {0x9d, 0x42, 0x1c, 0x7b, 0x5e, 0x9a, 0x3f, 0x61}};
constexpr wchar_t kClassKey[] = L"CLSID\\{6F1D2C88-3A57-4B0E-9D42-1C7B5E9A3F61}";

HMODULE self = nullptr;
std::atomic<long> live_objects{0};

int failing_picture() {
  char buffer[16];
  const DWORD length = GetEnvironmentVariableA("TAVREL_STANDIN_HEVC_FAIL_AT", buffer, sizeof buffer);
  return length == 0 || length >= sizeof buffer ? 0 : std::atoi(buffer);
}

template <class Base>
class Counted : public Base {
 public:
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  Counted() { ++live_objects; }
  virtual ~Counted() { --live_objects; }

 private:
  std::atomic<ULONG> references_{1};
};

class HevcTransform final : public Counted<IMFTransform> {
 public:
  static HRESULT make(REFIID id, void** out) {
    auto* made = new HevcTransform();
    const HRESULT result = made->QueryInterface(id, out);
    made->Release();
    return result;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (!out) return E_POINTER;
    if (id != IID_IUnknown && id != IID_IMFTransform) return *out = nullptr, E_NOINTERFACE;
    *out = static_cast<IMFTransform*>(this);
    AddRef();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetAttributes(IMFAttributes** attributes) override {
    if (!attributes) return E_POINTER;
    attributes_->AddRef();
    *attributes = attributes_;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetOutputAvailableType(DWORD stream, DWORD index, IMFMediaType** type) override {
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (!type) return E_POINTER;
    if (!input_set_ || size_.width == 0) return MF_E_TRANSFORM_TYPE_NOT_SET;
    const GUID subtypes[] = {MFVideoFormat_P010, MFVideoFormat_NV12};
    const DWORD first = size_.bit_depth > 8 ? 0 : 1;  // an 8-bit stream has no 10-bit output
    if (index >= 2 - first) return MF_E_NO_MORE_TYPES;
    IMFMediaType* made = nullptr;
    if (FAILED(MFCreateMediaType(&made))) return E_OUTOFMEMORY;
    made->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    made->SetGUID(MF_MT_SUBTYPE, subtypes[first + index]);
    made->SetUINT64(MF_MT_FRAME_SIZE, (UINT64{size_.width} << 32) | size_.height);
    *type = made;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetInputType(DWORD stream, IMFMediaType* type, DWORD flags) override {
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (!type) return E_INVALIDARG;
    GUID subtype{};
    if (FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) || subtype != MFVideoFormat_HEVC) return MF_E_INVALIDMEDIATYPE;
    if (flags & MFT_SET_TYPE_TEST_ONLY) return S_OK;
    UINT64 size = 0;
    if (SUCCEEDED(type->GetUINT64(MF_MT_FRAME_SIZE, &size)) && size_.width == 0) {
      size_.width = static_cast<UINT32>(size >> 32);
      size_.height = static_cast<UINT32>(size);
    }
    input_set_ = true;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetOutputType(DWORD stream, IMFMediaType* type, DWORD flags) override {
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (!input_set_) return MF_E_TRANSFORM_TYPE_NOT_SET;
    GUID subtype{};
    UINT64 size = 0;
    if (!type || FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) || FAILED(type->GetUINT64(MF_MT_FRAME_SIZE, &size)) ||
        size != ((UINT64{size_.width} << 32) | size_.height) ||
        (subtype != MFVideoFormat_NV12 && !(subtype == MFVideoFormat_P010 && size_.bit_depth > 8))) {
      return MF_E_INVALIDMEDIATYPE;
    }
    if (flags & MFT_SET_TYPE_TEST_ONLY) return S_OK;
    wide_ = subtype == MFVideoFormat_P010;
    output_set_ = true;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE ProcessMessage(MFT_MESSAGE_TYPE message, ULONG_PTR) override {
    if (message == MFT_MESSAGE_COMMAND_FLUSH) holding_ = false;
    if (message == MFT_MESSAGE_SET_D3D_MANAGER) return E_NOTIMPL;  // decodes into memory only
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetOutputStreamInfo(DWORD stream, MFT_OUTPUT_STREAM_INFO* info) override {
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (!info) return E_POINTER;
    *info = {MFT_OUTPUT_STREAM_WHOLE_SAMPLES | MFT_OUTPUT_STREAM_SINGLE_SAMPLE_PER_BUFFER, picture_bytes(), 1};
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE ProcessInput(DWORD stream, IMFSample* sample, DWORD) override {
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (!input_set_) return MF_E_TRANSFORM_TYPE_NOT_SET;
    if (!sample) return E_POINTER;
    if (holding_) return MF_E_NOTACCEPTING;
    IMFMediaBuffer* buffer = nullptr;
    if (FAILED(sample->ConvertToContiguousBuffer(&buffer))) return E_FAIL;
    BYTE* data = nullptr;
    DWORD length = 0;
    buffer->Lock(&data, nullptr, &length);
    const auto found = standin::find_sequence_size(data, length);
    buffer->Unlock();
    buffer->Release();
    if (found && *found != size_) {
      if (size_.width != 0) std::fprintf(stderr, "stand-in HEVC transform: %ux%u\n", found->width, found->height);
      size_ = *found;
      output_set_ = false;  // the caller must choose an output type of the new size
    }
    ++inputs_;
    holding_ = true;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE ProcessOutput(DWORD, DWORD count, MFT_OUTPUT_DATA_BUFFER* output, DWORD* status) override {
    if (count != 1 || !output || !status) return E_INVALIDARG;
    *status = 0;
    if (!holding_) return MF_E_TRANSFORM_NEED_MORE_INPUT;
    if (!output_set_) {
      output->dwStatus = MFT_OUTPUT_DATA_BUFFER_FORMAT_CHANGE;
      return MF_E_TRANSFORM_STREAM_CHANGE;
    }
    if (!output->pSample) return E_INVALIDARG;  // this transform does not provide samples
    holding_ = false;
    if (inputs_ == failing_picture()) return E_FAIL;
    IMFMediaBuffer* buffer = nullptr;
    if (FAILED(output->pSample->GetBufferByIndex(0, &buffer))) return E_INVALIDARG;
    BYTE* bytes = nullptr;
    DWORD most = 0;
    buffer->Lock(&bytes, &most, nullptr);
    const bool fits = most >= picture_bytes();
    if (fits) paint(bytes);
    buffer->Unlock();
    if (fits) buffer->SetCurrentLength(picture_bytes());
    buffer->Release();
    return fits ? S_OK : MF_E_BUFFERTOOSMALL;
  }

  HRESULT STDMETHODCALLTYPE GetStreamLimits(DWORD* a, DWORD* b, DWORD* c, DWORD* d) override {
    *a = *b = *c = *d = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetStreamCount(DWORD* inputs, DWORD* outputs) override {
    *inputs = *outputs = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetStreamIDs(DWORD, DWORD*, DWORD, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetInputStreamInfo(DWORD, MFT_INPUT_STREAM_INFO*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetInputStreamAttributes(DWORD, IMFAttributes**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetOutputStreamAttributes(DWORD, IMFAttributes**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DeleteInputStream(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddInputStreams(DWORD, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetInputAvailableType(DWORD, DWORD, IMFMediaType**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetInputCurrentType(DWORD, IMFMediaType**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetOutputCurrentType(DWORD, IMFMediaType**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetInputStatus(DWORD, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetOutputStatus(DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetOutputBounds(LONGLONG, LONGLONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ProcessEvent(DWORD, IMFMediaEvent*) override { return E_NOTIMPL; }

 private:
  HevcTransform() { MFCreateAttributes(&attributes_, 2); }
  ~HevcTransform() override { attributes_->Release(); }

  DWORD picture_bytes() const { return size_.width * size_.height * 3 / 2 * (wide_ ? 2 : 1); }

  // Two planes, rows without padding: luma, then interleaved chroma at half height.
  void paint(BYTE* bytes) const {
    const uint32_t n = static_cast<uint32_t>(inputs_ - 1);
    const size_t luma = size_t{size_.width} * size_.height, all = luma * 3 / 2;
    for (size_t i = 0; i < all; ++i) {
      const uint32_t x = static_cast<uint32_t>(i % size_.width), y = static_cast<uint32_t>(i / size_.width);
      const uint32_t value = i < luma ? (x + 2 * y + n) % 220 + 16 : 128;
      if (wide_) {
        const uint16_t high = static_cast<uint16_t>(value << 2 << 6);  // the 10-bit code in the high bits
        std::memcpy(bytes + 2 * i, &high, 2);
      } else {
        bytes[i] = static_cast<BYTE>(value);
      }
    }
  }

  IMFAttributes* attributes_ = nullptr;
  standin::SequenceSize size_{0, 0, 8};
  bool input_set_ = false, output_set_ = false, wide_ = false, holding_ = false;
  int inputs_ = 0;
};

class Factory final : public Counted<IClassFactory> {
 public:
  Factory() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (!out) return E_POINTER;
    if (id != IID_IUnknown && id != IID_IClassFactory) return *out = nullptr, E_NOINTERFACE;
    *out = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID id, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return HevcTransform::make(id, out);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    lock ? ++live_objects : --live_objects;
    return S_OK;
  }
};

LSTATUS set_value(HKEY key, const wchar_t* name, const wchar_t* text) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                        static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)));
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) self = instance;
  return TRUE;
}

HRESULT WINAPI DllGetClassObject(REFCLSID id, REFIID interface_id, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (id != kTransformClass) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new Factory();
  const HRESULT result = factory->QueryInterface(interface_id, out);
  factory->Release();
  return result;
}

HRESULT WINAPI DllCanUnloadNow() { return live_objects == 0 ? S_OK : S_FALSE; }

// The class as an in-process server, then the transform in the video decoders' category, HEVC in and P010 or
// NV12 out, as a decoder's installer registers it.
HRESULT WINAPI DllRegisterServer() {
  wchar_t path[MAX_PATH];
  if (GetModuleFileNameW(self, path, MAX_PATH) == 0) return HRESULT_FROM_WIN32(GetLastError());
  wchar_t server_key[128];
  std::swprintf(server_key, 128, L"%ls\\InprocServer32", kClassKey);
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, server_key, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr)) {
    return SELFREG_E_CLASS;
  }
  const bool written =
      set_value(key, nullptr, path) == ERROR_SUCCESS && set_value(key, L"ThreadingModel", L"Both") == ERROR_SUCCESS;
  RegCloseKey(key);
  if (!written) return SELFREG_E_CLASS;
  MFT_REGISTER_TYPE_INFO input{MFMediaType_Video, MFVideoFormat_HEVC};
  MFT_REGISTER_TYPE_INFO outputs[] = {{MFMediaType_Video, MFVideoFormat_P010}, {MFMediaType_Video, MFVideoFormat_NV12}};
  wchar_t name[] = L"Stand-in HEVC decoder";
  return MFTRegister(kTransformClass, MFT_CATEGORY_VIDEO_DECODER, name, 0, 1, &input, 2, outputs, nullptr);
}

HRESULT WINAPI DllUnregisterServer() {
  (void)MFTUnregister(kTransformClass);
  RegDeleteTreeW(HKEY_CLASSES_ROOT, kClassKey);
  return S_OK;
}

}  // extern "C"
