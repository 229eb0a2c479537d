#pragma once

#include <windows.h>

#include "common/base/os_error.hpp"
#include "common/base/scope.hpp"

namespace tavrel::win {

// A DLL loaded at run time, from the system folder only: nothing beside the program can take its place.
class Library {
 public:
  static Result<Library> load_system(const wchar_t* name) {
    HMODULE module = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) return fail(last_os_error());
    return Library(module);
  }

  // library.find<decltype(GetPointerType)>("GetPointerType"); null when the DLL has no such export.
  template <class Function>
  Function* find(const char* name) const {
    return reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(GetProcAddress(module_.get(), name)));
  }

 private:
  explicit Library(HMODULE module) : module_(module) {}

  Owned<std::remove_pointer_t<HMODULE>, FreeLibrary> module_;
};

}  // namespace tavrel::win
