package=libzstd
tarball=libzstd_1.5.7+dfsg.orig.tar.xz
sha256=0c092ef267edce57ba7f3f2645c861f72eaf5e76273c6c3632869423464b90a5

build() {
  cmake_install -S build/cmake -DZSTD_{BUILD_SHARED,BUILD_PROGRAMS,BUILD_TESTS,LEGACY_SUPPORT,MULTITHREAD_SUPPORT}=OFF
}
