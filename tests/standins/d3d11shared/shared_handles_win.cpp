#include "standins/d3d11shared/shared_handles_win.hpp"

#include <windows.h>

#include <d3d11_1.h>
#include <dxgi1_2.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>

#include "standins/d3d11shared/device_slots.h"

namespace standin {
namespace {

using QueryInterfaceCall = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, REFIID, void**);
using OpenSharedResource1Call = HRESULT(STDMETHODCALLTYPE*)(ID3D11Device1*, HANDLE, REFIID, void**);

QueryInterfaceCall wine_texture_query = nullptr;

// {5b2e8f0e-4c1d-4e7a-9a51-7d3c2f6e1a04}: the private-data slot of a texture's lifetime marker.
constexpr GUID kMarkerSlot = {0x5b2e8f0e, 0x4c1d, 0x4e7a, {0x9a, 0x51, 0x7d, 0x3c, 0x2f, 0x6e, 0x1a, 0x04}};

struct Shared {
  ID3D11Texture2D* texture;  // kept alive by its users, not by the handle: the marker says when it goes
  IUnknown* device;
};

std::mutex lock;
std::map<HANDLE, Shared> by_handle;  // under `lock`
std::set<ID3D11Texture2D*> marked;   // under `lock`

IUnknown* identity(IUnknown* object) {
  IUnknown* unknown = nullptr;
  object->QueryInterface(IID_PPV_ARGS(&unknown));
  unknown->Release();  // only compared, never used
  return unknown;
}

// Lives in the texture's private data, so Direct3D releases it when the texture is destroyed; the texture's handles
// then name nothing.
class Marker final : public IUnknown {
 public:
  explicit Marker(ID3D11Texture2D* texture) : texture_(texture) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid != __uuidof(IUnknown)) return *out = nullptr, E_NOINTERFACE;
    AddRef();
    *out = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) {
      {
        const std::lock_guard held(lock);
        marked.erase(texture_);
        std::erase_if(by_handle, [&](const auto& entry) { return entry.second.texture == texture_; });
      }
      delete this;
    }
    return left;
  }

 private:
  ID3D11Texture2D* texture_;
  std::atomic<ULONG> references_{1};
};

// The DXGI side of one shareable texture: only the handle is of interest here.
class SharedResource final : public IDXGIResource1 {
 public:
  explicit SharedResource(ID3D11Texture2D* texture) : texture_(texture) { texture_->AddRef(); }
  ~SharedResource() { texture_->Release(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IDXGIObject) || riid == __uuidof(IDXGIDeviceSubObject) ||
        riid == __uuidof(IDXGIResource) || riid == __uuidof(IDXGIResource1)) {
      AddRef();
      *out = static_cast<IDXGIResource1*>(this);
      return S_OK;
    }
    return texture_->QueryInterface(riid, out);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT*, void*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetParent(REFIID, void** out) override { return *out = nullptr, E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDevice(REFIID, void** out) override { return *out = nullptr, E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetSharedHandle(HANDLE* out) override { return *out = nullptr, E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetUsage(DXGI_USAGE* usage) override { return *usage = DXGI_USAGE_SHADER_INPUT, S_OK; }
  HRESULT STDMETHODCALLTYPE SetEvictionPriority(UINT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetEvictionPriority(UINT* priority) override {
    return *priority = DXGI_RESOURCE_PRIORITY_NORMAL, S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateSubresourceSurface(UINT, IDXGISurface2** out) override {
    return *out = nullptr, E_NOTIMPL;
  }

  // Unnamed handles for reading and writing only, as the viewer asks; anything else is not stood in for.
  HRESULT STDMETHODCALLTYPE CreateSharedHandle(const SECURITY_ATTRIBUTES* attributes, DWORD access, LPCWSTR name,
                                               HANDLE* out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (attributes || name) return E_NOTIMPL;
    if (access == 0 || (access & ~DWORD{DXGI_SHARED_RESOURCE_READ | DXGI_SHARED_RESOURCE_WRITE}) != 0) {
      return E_INVALIDARG;
    }
    HANDLE handle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!handle) return HRESULT_FROM_WIN32(GetLastError());
    ID3D11Device* device = nullptr;
    texture_->GetDevice(&device);
    IUnknown* device_identity = identity(device);
    device->Release();
    const std::lock_guard held(lock);
    if (marked.insert(texture_).second) {
      auto* marker = new Marker(texture_);
      texture_->SetPrivateDataInterface(kMarkerSlot, marker);
      marker->Release();
    }
    by_handle[handle] = {texture_, device_identity};
    *out = handle;
    return S_OK;
  }

 private:
  ID3D11Texture2D* texture_;
  std::atomic<ULONG> references_{1};
};

HRESULT STDMETHODCALLTYPE texture_query(IUnknown* self, REFIID riid, void** out) {
  if (out && riid == __uuidof(IDXGIResource1)) {
    auto* texture = static_cast<ID3D11Texture2D*>(self);
    D3D11_TEXTURE2D_DESC description{};
    texture->GetDesc(&description);
    if (description.MiscFlags & D3D11_RESOURCE_MISC_SHARED_NTHANDLE) {
      *out = static_cast<IDXGIResource1*>(new SharedResource(texture));
      return S_OK;
    }
  }
  return wine_texture_query(self, riid, out);
}

HRESULT STDMETHODCALLTYPE open_shared_resource1(ID3D11Device1* self, HANDLE handle, REFIID riid, void** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  ID3D11Texture2D* texture = nullptr;
  {
    const std::lock_guard held(lock);
    const auto found = by_handle.find(handle);
    if (found == by_handle.end() || found->second.device != identity(self)) return E_INVALIDARG;
    texture = found->second.texture;
    texture->AddRef();  // under the lock, so that the marker cannot let it go meanwhile
  }
  const HRESULT opened = texture->QueryInterface(riid, out);
  texture->Release();
  return opened;
}

template <class Call>
void patch(void** table, size_t slot, Call replacement) {
  DWORD protection = 0;
  VirtualProtect(&table[slot], sizeof(void*), PAGE_READWRITE, &protection);
  table[slot] = reinterpret_cast<void*>(replacement);
  VirtualProtect(&table[slot], sizeof(void*), protection, &protection);
}

}  // namespace

void install_shared_handles(ID3D11Device* device) {
  static std::once_flag once;
  std::call_once(once, [device] {
    const D3D11_TEXTURE2D_DESC description{
        1, 1, 1, 1, DXGI_FORMAT_R8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
    ID3D11Texture2D* texture = nullptr;
    if (FAILED(device->CreateTexture2D(&description, nullptr, &texture))) std::abort();
    void** texture_table = *reinterpret_cast<void***>(texture);
    wine_texture_query = reinterpret_cast<QueryInterfaceCall>(texture_table[0]);
    patch(texture_table, 0, &texture_query);
    texture->Release();

    ID3D11Device1* device1 = nullptr;
    if (FAILED(device->QueryInterface(IID_PPV_ARGS(&device1)))) std::abort();
    patch(*reinterpret_cast<void***>(device1), standin_open_shared_resource1_slot, &open_shared_resource1);
    device1->Release();
  });
}

size_t live_shared_textures() {
  const std::lock_guard held(lock);
  return marked.size();
}

}  // namespace standin
