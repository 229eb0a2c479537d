package=zlib
tarball=zlib_1.3.dfsg+really1.3.1.orig.tar.gz
sha256=60dd315c07f616887caa029408308a018ace66e3d142726a97db164b3b8f69fb

build() {
  "${cross}gcc" -O2 -c adler32.c compress.c crc32.c deflate.c inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c
  "${cross}ar" rcs "$prefix/lib/libz.a" ./*.o
  install -m 644 zlib.h zconf.h "$prefix/include"
}
