#!/usr/bin/env bash
# Builds Velvane for Windows x86-64 with MinGW-w64 into build-windows/: the
# core library, velvane-cli.exe, the window classes on Win32 with the folder
# dialog on the system's shell, and the tests, all linked statically.
#
# The picture libraries are built for Windows from Debian's own source
# packages (the versions Debian ships, with Debian's patches), libjpeg-turbo
# with its SIMD; zlib comes from libz-mingw-w64-dev and GoogleTest from
# /usr/src/googletest. Each is built once into
# ${XDG_CACHE_HOME:-~/.cache}/velvane-mingw/<package>-<version> and reused.
#
#   bash scripts/windows-build.sh          # build
#   bash scripts/windows-build.sh --zip    # build, then make velvane-<version>-windows-x64.zip
#                                          # and the installer velvane-<version>-windows-x64-setup.exe
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
tree=$PWD

make_zip=0
for arg in "$@"; do
  case $arg in
    --zip) make_zip=1 ;;
    *) echo "usage: $0 [--zip]" >&2; exit 2 ;;
  esac
done

triplet=x86_64-w64-mingw32
toolchain=$tree/cmake/mingw-w64-x86_64.cmake
cache=${VELVANE_MINGW_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velvane-mingw}
jobs=${VELVANE_JOBS:-2}
build=$tree/build-windows
ccache=()
launcher=()
if command -v ccache >/dev/null; then
  ccache=(ccache)
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

as_root=()
if [[ $(id -u) -ne 0 ]]; then as_root=(sudo); fi

# apt-get source needs source lists; Debian 12 keeps the binary ones in deb822
# form, so a copy of those entries with Types: deb-src is added beside them.
enable_source_lists() {
  if apt-get source --print-uris libjpeg-turbo >/dev/null 2>&1; then return; fi
  local list=/etc/apt/sources.list.d/velvane-deb-src.sources
  echo "windows-build: enabling Debian source lists in $list"
  if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
    sed -n '/^Types:/,$p' /etc/apt/sources.list.d/debian.sources |
      sed 's/^Types:.*/Types: deb-src/' | "${as_root[@]}" tee "$list" >/dev/null
  else
    grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      "${as_root[@]}" tee /etc/apt/sources.list.d/velvane-deb-src.list >/dev/null
  fi
  "${as_root[@]}" apt-get update -qq
}

# The versions of a source package the lists know, newest first, epoch included.
source_versions() {
  apt-cache showsrc --only-source "$1" | sed -n 's/^Version: //p' | while read -r version; do
    # dpkg's order, as a sort key: count the versions this one is newer than.
    local newer=0 other
    for other in $(apt-cache showsrc --only-source "$1" | sed -n 's/^Version: //p'); do
      if dpkg --compare-versions "$version" gt "$other"; then newer=$((newer + 1)); fi
    done
    echo "$newer $version"
  done | sort -rn | cut -d' ' -f2
}

# Unpacks a source package (Debian's patches applied) into $work; prints its folder.
unpack_source() {
  local package=$1 version=$2
  (cd "$work" && apt-get source -qq --only-source "$package=$version" >/dev/null 2>&1) || return 1
  find "$work" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n1
}

cmake_cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
  "${launcher[@]}")

build_libjpeg_turbo() {
  local src=$1 prefix=$2
  cmake -S "$src" -B "$work/jpeg-build" "${cmake_cross[@]}" -Wno-dev -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DENABLE_SHARED=OFF \
    -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON -DREQUIRE_SIMD=ON >/dev/null
  cmake --build "$work/jpeg-build" --target jpeg-static --parallel "$jobs" >/dev/null
  mkdir -p "$prefix/lib" "$prefix/include"
  cp "$work/jpeg-build/libjpeg.a" "$prefix/lib/"
  cp "$work/jpeg-build/jconfig.h" "$src/jpeglib.h" "$src/jmorecfg.h" "$src/jerror.h" \
    "$src/jpegint.h" "$prefix/include/"
  cp "$src/LICENSE.md" "$prefix/licence-libjpeg-turbo.md"
  cp "$src/README.ijg" "$prefix/licence-libjpeg-turbo-ijg.txt"
}

build_libpng() {
  local src=$1 prefix=$2
  cmake -S "$src" -B "$work/png-build" "${cmake_cross[@]}" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_LIBRARY="/usr/$triplet/lib/libz.a" -DZLIB_INCLUDE_DIR="/usr/$triplet/include" \
    >/dev/null
  cmake --build "$work/png-build" --target png_static --parallel "$jobs" >/dev/null
  mkdir -p "$prefix/lib" "$prefix/include"
  cp "$work/png-build/libpng16.a" "$prefix/lib/"
  cp "$prefix/lib/libpng16.a" "$prefix/lib/libpng.a"
  cp "$src/png.h" "$src/pngconf.h" "$work/png-build/pnglibconf.h" "$prefix/include/"
  cp "$src/LICENSE" "$prefix/licence-libpng.txt"
}

build_giflib() {
  local src=$1 prefix=$2
  local sources
  # The library's sources as its Makefile lists them (continued lines joined).
  sources=$(sed -e ':a' -e '/\\$/N; s/\\\n//; ta' "$src/Makefile" | sed -n 's/^SOURCES = //p')
  mkdir -p "$work/gif-build" "$prefix/lib" "$prefix/include"
  local objects=()
  for file in $sources; do
    "${ccache[@]}" $triplet-gcc-posix -O2 -Wall -c "$src/$file" \
      -o "$work/gif-build/${file%.c}.o"
    objects+=("$work/gif-build/${file%.c}.o")
  done
  $triplet-ar rcs "$prefix/lib/libgif.a" "${objects[@]}"
  cp "$src/gif_lib.h" "$prefix/include/"
  cp "$src/COPYING" "$prefix/licence-giflib.txt"
}

build_googletest() {
  local src=$1 prefix=$2
  cmake -S "$src" -B "$work/gtest-build" "${cmake_cross[@]}" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_GMOCK=ON >/dev/null
  cmake --build "$work/gtest-build" --parallel "$jobs" >/dev/null
  cmake --install "$work/gtest-build" >/dev/null
}

# Builds one library into the cache unless it is there already; prints its
# prefix. source is a folder, or apt:<source package> for the newest version
# of it that is cached or, failing that, can be fetched (a mirror may lack the
# newest security update's sources for a while).
cached() {
  local name=$1 builder=$2 source=$3 versions version
  if [[ $source == apt:* ]]; then
    versions=$(source_versions "${source#apt:}")
  else
    versions=$4
  fi
  [[ -n $versions ]] || { echo "windows-build: no source of $name known" >&2; return 1; }
  for version in $versions; do
    if [[ -f $cache/$name-${version#*:}/.complete ]]; then
      echo "$cache/$name-${version#*:}"
      return
    fi
  done
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  for version in $versions; do
    local folder=$source
    if [[ $source == apt:* ]] && ! folder=$(unpack_source "${source#apt:}" "$version"); then
      echo "windows-build: cannot fetch the source of $name $version" >&2
      continue
    fi
    local prefix=$cache/$name-${version#*:}
    echo "windows-build: building $name $version for Windows" >&2
    rm -rf "$prefix"
    mkdir -p "$prefix"
    "$builder" "$folder" "$prefix" >&2
    touch "$prefix/.complete"
    echo "$prefix"
    return
  done
  echo "windows-build: no source of $name could be fetched" >&2
  return 1
}

enable_source_lists
jpeg=$(cached libjpeg-turbo build_libjpeg_turbo apt:libjpeg-turbo)
png=$(cached libpng1.6 build_libpng apt:libpng1.6)
gif=$(cached giflib build_giflib apt:giflib)
gtest=$(cached googletest build_googletest /usr/src/googletest \
  "$(dpkg-query -W -f='${Version}' googletest)")

# The Linux build's optimisation (-O2), without its debug information, which
# would double the time the static links take.
cmake -S "$tree" -B "$build" "${cmake_cross[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DVELVANE_MINGW_PREFIXES="$jpeg;$png;$gif;$gtest" \
  -DZLIB_LIBRARY="/usr/$triplet/lib/libz.a" -DZLIB_INCLUDE_DIR="/usr/$triplet/include" \
  -DVELVANE_GUI=ON -DVELVANE_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "$jobs"

if ((make_zip)); then
  version=$(sed -n 's/^project(Velvane VERSION \([0-9.]*\).*/\1/p' "$tree/CMakeLists.txt")
  name=velvane-$version-windows-x64
  stage=$build/$name
  rm -rf "$stage" "$build/$name.zip"
  mkdir -p "$stage/licences"
  $triplet-strip -o "$stage/velvane-cli.exe" "$build/src/cli/velvane-cli.exe"
  $triplet-strip -o "$stage/velvane.exe" "$build/src/app/velvane.exe"
  cp "$tree/README.md" "$stage/README.md"
  cp "$tree/LICENSE" "$stage/LICENSE"
  cp "$jpeg"/licence-* "$png"/licence-* "$gif"/licence-* "$stage/licences/"
  cp /usr/share/doc/libz-mingw-w64-dev/copyright "$stage/licences/copyright-zlib.txt"
  cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$stage/licences/copyright-mingw-w64.txt"
  cp /usr/share/doc/gcc-mingw-w64-base/copyright \
    "$stage/licences/copyright-gcc-runtime.txt"
  (cd "$build" && zip -qr "$name.zip" "$name")
  echo "windows-build: $build/$name.zip"

  # The installer holds the zip's files; the uninstaller deletes them by name.
  files=$build/installer-files.nsh
  bash "$tree/packaging/windows/installer-files.sh" "$stage" >"$files"
  bash "$tree/packaging/windows/wizard-pictures.sh" "$build/installer-pictures"
  window=()
  if [[ -f $stage/velvane.exe ]]; then window=(-DWINDOW); fi
  makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DFILES="$files" \
    -DPICTURES="$build/installer-pictures" -DOUTFILE="$build/$name-setup.exe" "${window[@]}" "$tree/packaging/windows/velvane.nsi"
  echo "windows-build: $build/$name-setup.exe"
fi
