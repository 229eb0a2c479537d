package=freetype
# Debian's patches to its documents and demos, which come in tarballs of their own, are left out.
tarball=freetype_2.13.3+dfsg.orig.tar.xz
sha256=686ec73cbf6783b245dd068a09ce807b729ac0f8a46dd70f7867923c32fdf4de

build() {
  cmake_install -DFT_DISABLE_{ZLIB,BZIP2,PNG,HARFBUZZ,BROTLI}=ON
}
