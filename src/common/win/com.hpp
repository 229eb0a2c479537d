#pragma once

#include <windows.h>

#include <objbase.h>
#include <wrl/client.h>

#include "common/base/os_error.hpp"

namespace tavrel::win {

using Microsoft::WRL::ComPtr;

// TRY(win::check_hr(device->CreateTexture2D(...)), "CreateTexture2D");
inline Result<> check_hr(HRESULT result) {
  if (FAILED(result)) return fail(os_error(static_cast<uint32_t>(result)));
  return {};
}

// COM on this thread, for as long as the object lives. A thread that is already in the other apartment stays there.
class Apartment {
 public:
  explicit Apartment(DWORD model) : entered_(SUCCEEDED(CoInitializeEx(nullptr, model))) {}
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;
  ~Apartment() {
    if (entered_) CoUninitialize();
  }

 private:
  bool entered_;
};

}  // namespace tavrel::win
