# shellcheck shell=bash disable=SC1090,SC2154 # recipes are sourced by name and set the variables
# Builds the libraries that Debian ships no Windows build of, from its source packages. Sourced inside the root.
#
# A recipe in recipes/ sets `package`, `tarball` and `sha256`, optionally `needs` and `targets`, and defines
# `build`, which runs in the unpacked source and installs into $prefix. Each result is kept in the store under
# the recipe's digest, and appears at /opt/<target>/<name>.

cross=x86_64-w64-mingw32ucrt-
recipes=/tavrel/toolchain/recipes

load_recipe() {
  needs='' targets=windows
  source "$recipes/$1.sh"
}

recipe_digest() (
  load_recipe "$1"
  {
    cat "$recipes/$1.sh"
    for need in $needs; do recipe_digest "$need"; done
  } | sha256sum | cut -c1-12
)

# A mirror may lack a package's side files, and apt then fails although the tarball came. The digest is the judge.
fetch_source() {
  local downloads=/store/downloads/$package
  mkdir -p "$downloads"
  [[ -e $downloads/$tarball ]] || (cd "$downloads" && apt-get source -o Acquire::Retries=3 --download-only "$package") || true
  [[ -e $downloads/$tarball ]] || die "the mirror did not deliver $tarball of the source package $package"
  if ! sha256sum --check --quiet <<<"$sha256  $downloads/$tarball"; then
    rm -f "$downloads/$tarball"
    die "$tarball of the source package $package does not have its pinned SHA-256"
  fi
  tar -xf "$downloads/$tarball" --strip-components=1

  # Debian's patches carry the security fixes.
  local patches=("$downloads"/*.debian.tar.*)
  if [[ -e ${patches[0]} ]]; then
    rm -rf debian
    tar -xf "${patches[0]}"
    [[ ! -e debian/patches/series ]] || apply_debian_patches
  else
    say "the mirror has no Debian patches for $package; building the upstream source as it is"
  fi
}

# Every patch of the series must apply, except one that touches only parts of the package that come in tarballs of
# their own, which are not unpacked here (freetype's documents and demos, for one).
apply_debian_patches() {
  local name tops top unpacked
  while read -r name _; do
    [[ -n $name ]] || continue
    tops=$(sed -nE 's#^\+\+\+ [^/]+/([^/[:space:]]+)/.*#\1#p; s#^\+\+\+ [^/]+/[^/[:space:]]+([[:space:]].*)?$#.#p' "debian/patches/$name" | sort -u)
    unpacked=0
    for top in $tops; do [[ ! -e $top ]] || unpacked=1; done
    if ((unpacked)) || [[ -z $tops ]]; then
      patch -p1 --batch -i "debian/patches/$name" || die "Debian's patch $name does not apply to $package"
    else
      say "leaving out Debian's patch $name of $package: it changes only ${tops//$'\n'/ }, which is not unpacked here"
    fi
  done < <(sed 's/#.*//' debian/patches/series)
}

build_library() {
  local name=$1 kept=$2 need
  say "building $name ($target)"
  prefix=/opt/$target/$name
  export PKG_CONFIG='pkg-config --static' PKG_CONFIG_PATH='' MAKEFLAGS
  MAKEFLAGS=-j$(nproc)
  if [[ $target == windows ]]; then
    export PKG_CONFIG_LIBDIR=/nonexistent
    for need in $needs; do PKG_CONFIG_PATH+=/opt/windows/$need/lib/pkgconfig:; done
  fi
  rm -rf "$kept" "$kept.work"
  mkdir -p "$kept"/{include,lib} "$kept.work"
  cd "$kept.work" || return
  fetch_source
  build
  # What the release package's notices are made from.
  find . -maxdepth 1 -type f \( -iname 'COPYING*' -o -iname 'LICEN[CS]E*' \) -print0 | sort -z | xargs -0r cat >"$kept/LICENSE"
  rm -rf "$kept.work"
  touch "$kept/.built"
}

ensure_library() (
  local name=$1 target=$2 kept need
  load_recipe "$name"
  kept=/store/libraries/$target-$name-$(recipe_digest "$name")
  ln -sfn "$kept" "/opt/$target/$name"
  [[ -e $kept/.built ]] && exit
  if [[ $target == windows ]]; then
    for need in $needs; do ensure_library "$need" "$target"; done
  fi
  # One lock for all of a recipe's targets: they share the download.
  exec 9>"/store/libraries/$name.lock"
  flock 9
  [[ -e $kept/.built ]] || logged "$kept.log" build_library "$name" "$kept"
)

# Configure scripts keep one core busy, so the libraries are built side by side.
ensure_libraries() {
  local recipe name target builder builders=() failed=0
  mkdir -p /store/libraries /opt/{windows,native}
  for recipe in "$recipes"/*.sh; do
    name=$(basename "$recipe" .sh)
    for target in $(load_recipe "$name" && echo "$targets"); do
      ensure_library "$name" "$target" &
      builders+=($!)
    done
  done
  for builder in "${builders[@]}"; do wait "$builder" || failed=1; done
  return "$failed"
}

# For recipes.

configure_static() {
  local tools=()
  [[ $target == native ]] ||
    tools=(--host=x86_64-w64-mingw32 "CC=${cross}gcc" "CXX=${cross}g++" "AR=${cross}ar" "RANLIB=${cross}ranlib" "NM=${cross}nm")
  ./configure --prefix="$prefix" --libdir="$prefix/lib" --enable-static --disable-shared \
    --disable-dependency-tracking "${tools[@]}" "$@"
}

cmake_install() {
  cmake -B _build -G Ninja --toolchain /tavrel/toolchain/mingw.cmake -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF "$@"
  cmake --build _build --target install
}
