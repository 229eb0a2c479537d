package=utf8proc
tarball=utf8proc_2.9.0.orig.tar.gz
sha256=18c1626e9fc5a2e192311e36b3010bfc698078f692888940f1fa150547abb0c1

build() {
  cmake_install
}
