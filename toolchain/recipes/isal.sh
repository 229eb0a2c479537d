package=isal
tarball=libisal_2.31.1.orig.tar.gz
sha256=e1d5573a4019738243b568ab1e1422e6ab7557c5cae33cc8686944d327ad6bb4

build() {
  make -f Makefile.unx arch=mingw CC="${cross}gcc" AR="${cross}ar" lib
  install -m 644 bin/isa-l.a "$prefix/lib/libisal.a"
  install -D -m 644 -t "$prefix/include/isa-l" include/*.h
}
