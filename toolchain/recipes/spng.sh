package=libspng
tarball=libspng_0.7.4.orig.tar.gz
sha256=47ec02be6c0a6323044600a9221b049f63e1953faf816903e7383d4dc4234487
needs=zlib

build() {
  "${cross}gcc" -O2 -DSPNG_STATIC -I/opt/windows/zlib/include -c spng/spng.c
  "${cross}ar" rcs "$prefix/lib/libspng.a" spng.o
  install -m 644 spng/spng.h "$prefix/include"
}
