package=nettle
tarball=nettle_3.10.1.orig.tar.gz
sha256=b0fcdd7fc0cdea6e80dcf1dd85ba794af0d5b4a57e26397eee3bc193272d9132

build() {
  configure_static --enable-mini-gmp --disable-documentation --disable-openssl
  make libnettle.a libhogweed.a
  make install-headers install-static install-pkgconfig
}
