# The third-party libraries, each as lib::<name>. The Windows build takes them from toolchain/recipes, the native
# build from the system, unless a recipe built one for it too.

if(WIN32)
  set(TAVREL_BUILT_LIBRARIES /opt/windows)
else()
  set(TAVREL_BUILT_LIBRARIES /opt/native)
endif()

# library(<name> LINK <archive>... [HEADERS <subfolder>] [DEFINE <macro>...] [NEEDS <target>...] [WINDOWS <library>...])
function(library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" HEADERS "LINK;DEFINE;NEEDS;WINDOWS")
  add_library(lib::${name} INTERFACE IMPORTED GLOBAL)
  set(prefix ${TAVREL_BUILT_LIBRARIES}/${name})
  if(EXISTS ${prefix})
    list(TRANSFORM arg_LINK REPLACE ".+" "${prefix}/lib/lib\\0.a")
    target_include_directories(lib::${name} INTERFACE ${prefix}/include/${arg_HEADERS})
    target_compile_definitions(lib::${name} INTERFACE ${arg_DEFINE})
  endif()
  target_link_libraries(lib::${name} INTERFACE ${arg_LINK} ${arg_NEEDS} "$<$<PLATFORM_ID:Windows>:${arg_WINDOWS}>")
endfunction()

library(nettle LINK hogweed nettle)
library(gnutls LINK gnutls DEFINE GNUTLS_INTERNAL_BUILD WINDOWS lib::nettle ws2_32 crypt32 ncrypt bcrypt)
library(ngtcp2 LINK ngtcp2_crypto_gnutls ngtcp2 DEFINE NGTCP2_STATICLIB NEEDS lib::gnutls)
library(dav1d LINK dav1d)
library(vpx LINK vpx)
library(jpeg LINK turbojpeg)
library(opus LINK opus)
library(zlib LINK z)
library(spng LINK spng DEFINE SPNG_STATIC NEEDS lib::zlib)
library(zstd LINK zstd)
library(isal LINK isal)
library(utf8proc LINK utf8proc DEFINE UTF8PROC_STATIC)
library(freetype LINK freetype HEADERS freetype2)
library(imgui LINK imgui NEEDS lib::freetype WINDOWS d3d11 d3dcompiler dwmapi gdi32 imm32)

# Header-only libraries are the same for both builds, but the cross compiler must not see the rest of /usr/include.
set(portable_headers ${PROJECT_BINARY_DIR}/portable-headers)
file(MAKE_DIRECTORY ${portable_headers})
foreach(entry asio asio.hpp toml++ ffnvcodec)
  file(CREATE_LINK /usr/include/${entry} ${portable_headers}/${entry} SYMBOLIC)
endforeach()
include_directories(SYSTEM ${portable_headers})

set(googletest /usr/src/googletest)
add_library(googletest STATIC ${googletest}/googletest/src/gtest-all.cc ${googletest}/googlemock/src/gmock-all.cc)
target_include_directories(googletest SYSTEM
  PUBLIC ${googletest}/googletest/include ${googletest}/googlemock/include
  PRIVATE ${googletest}/googletest ${googletest}/googlemock)
target_compile_options(googletest PRIVATE -w -O0)
