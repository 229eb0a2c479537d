#include "playback/video/media_foundation_win.hpp"

#include "common/win/com.hpp"

namespace tavrel::video::mf {

Result<const Functions*> functions() {
  static const Result<Functions> loaded = []() -> Result<Functions> {
    auto library = TRY(win::Library::load_system(L"mfplat.dll"),
                       "loading Media Foundation (Windows 10 N gains it with the Media Feature Pack)");
    Functions found{std::move(library)};
    auto find = [&](auto& slot, const char* name) {
      slot = found.library.find<std::remove_pointer_t<std::remove_reference_t<decltype(slot)>>>(name);
      return slot != nullptr;
    };
    const bool complete = find(found.startup, "MFStartup") && find(found.enum_transforms, "MFTEnumEx") &&
                          find(found.create_device_manager, "MFCreateDXGIDeviceManager") &&
                          find(found.create_media_type, "MFCreateMediaType") &&
                          find(found.create_sample, "MFCreateSample") &&
                          find(found.create_memory_buffer, "MFCreateMemoryBuffer");
    if (!complete) return fail("mfplat.dll lacks an entry point the viewer calls");
    TRY(win::check_hr(found.startup(MF_VERSION, MFSTARTUP_FULL)), "MFStartup");
    return found;
  }();
  if (!loaded) return fail(loaded.error());
  return &*loaded;
}

}  // namespace tavrel::video::mf
