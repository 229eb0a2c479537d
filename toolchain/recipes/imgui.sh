package=imgui
tarball=imgui_1.90.1+ds.orig.tar.xz
sha256=ecce377df0f90b292f15dcbd83d438bddc162b2388c881132bde18c787572a1c
needs=freetype

build() {
  # Debian's source takes the stb headers from the system.
  mkdir system && ln -s /usr/include/stb system/stb
  cat >>imconfig.h <<'CONFIG'
#define IMGUI_DEFINE_MATH_OPERATORS
#define IMGUI_DISABLE_OBSOLETE_FUNCTIONS
#define IMGUI_DISABLE_OBSOLETE_KEYIO
#define IMGUI_DISABLE_DEMO_WINDOWS
#define IMGUI_ENABLE_FREETYPE
#define IMGUI_IMPL_WIN32_DISABLE_GAMEPAD
#define IMGUI_USE_WCHAR32
CONFIG
  local parts=(backends/imgui_impl_{win32,dx11} misc/freetype/imgui_freetype misc/cpp/imgui_stdlib)
  printf '%s\n' imgui*.cpp "${parts[@]/%/.cpp}" |
    xargs -P "$(nproc)" -n 1 "${cross}g++" -O2 -c -I. -Isystem -Isystem/stb -I/opt/windows/freetype/include/freetype2
  "${cross}ar" rcs "$prefix/lib/libimgui.a" ./*.o
  cp -L ./*.h "${parts[@]/%/.h}" system/stb/stb_textedit.h "$prefix/include"
}
