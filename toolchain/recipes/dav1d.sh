package=dav1d
tarball=dav1d_1.5.1.orig.tar.xz
sha256=401813f1f89fa8fd4295805aa5284d9aed9bc7fc1fdbe554af4292f64cbabe21

build() {
  meson setup _build --cross-file /tavrel/toolchain/mingw.meson --prefix="$prefix" --libdir=lib \
    --buildtype=release --default-library=static -Denable_tools=false -Denable_tests=false
  meson install -C _build
}
