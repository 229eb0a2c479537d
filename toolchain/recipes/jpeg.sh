package=libjpeg-turbo
tarball=libjpeg-turbo_2.1.5.orig.tar.gz
sha256=254f3642b04e309fee775123133c6464181addc150499561020312ec61c1bf7c

build() {
  # Its own install-directory rules read a relative library folder against the source tree, not the prefix.
  cmake_install -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=ON -DCMAKE_INSTALL_LIBDIR="$prefix/lib"
}
