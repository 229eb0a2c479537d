package=opus
tarball=opus_1.5.2.orig.tar.gz
sha256=65c1d2f78b9f2fb20082c38cbe47c951ad5839345876e46941612ee87f9a7ce1

build() {
  cmake_install
}
