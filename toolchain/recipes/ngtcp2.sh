package=ngtcp2
tarball=ngtcp2_1.11.0.orig.tar.xz
sha256=382c15bf66b630f26021631b25b7eb1feac42c67c1d6826189d61091dfaa4d09
needs="nettle gnutls"
# The congestion hook reaches into the connection's private structure, so both builds use this very version.
targets="windows native"

build() {
  configure_static --enable-lib-only --with-gnutls --without-openssl CFLAGS='-O2 -g1' CPPFLAGS=-DGNUTLS_INTERNAL_BUILD
  make install
  install -D -m 644 -t "$prefix/private" config.h lib/*.h
}
