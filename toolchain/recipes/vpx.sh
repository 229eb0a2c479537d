package=libvpx
tarball=libvpx_1.15.0.orig.tar.xz
sha256=a6cfd199c5c567cfa4e6d991ec36690d9af801585b5db959c1494b5b15f821a5

build() {
  CROSS=$cross ./configure --prefix="$prefix" --target=x86_64-win64-gcc --as=nasm \
    --disable-{vp9,vp8-encoder,examples,tools,docs,unit-tests,webm-io,libyuv}
  make install
}
