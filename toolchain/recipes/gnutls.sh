package=gnutls28
tarball=gnutls28_3.8.9.orig.tar.xz
sha256=69e113d802d1670c4d5ac1b99040b1f2d5c7c05daec5003813c049b5184820ed
needs=nettle

build() {
  configure_static --with-nettle-mini --with-included-libtasn1 --with-included-unistring \
    --without-{p11-kit,idn,zlib,zstd,brotli,tpm,tpm2} \
    --disable-{doc,tests,tools,cxx,nls,libdane,maintainer-mode,gcc-warnings} CFLAGS=-O2
  # The tools' copy of gnulib does not compile for Windows, and the library does not need it.
  make -C gl
  make -C lib install
}
