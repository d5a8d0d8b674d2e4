#!/usr/bin/env bash
# Builds the C and C++ libraries the Windows x64 build links, for that target,
# from Debian's source packages at the versions and checksums recorded below,
# static, into <tree>/windows-deps/sysroot. A sysroot made from the same table
# is reused as it is. Usage: windows-deps.sh [tree]   (default build-windows)
# Needs a deb-src entry (scripts/setup.sh adds one), dpkg-dev and MinGW-w64.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
tree=${1:-build-windows}
deps="$root/$tree/windows-deps"
sysroot="$deps/sysroot"
jobs=${ZC_JOBS:-$(nproc)}

# package version orig-tarball-sha256 debian-tarball-sha256
packages=(
  "libebur128 1.2.6-1 baa7fc293a3d4651e244d8022ad03ab797ca3c2ad8442c43199afe8059faa613 fb020439bee55032fcd89c23d969054c203b74e3561fd642ee1335fd47da1368"
  "kissfft 131.1.0-4.1~deb12u1 76c1aac87ddb7258f34b08a13f0eebf9e53afa299857568346aa5c82bcafaf1a bf7fe2596084b0a8b7e0486d9947cfd3216c4dac37924f266524ffae1de107e9"
  "libsndfile 1.2.0-1+deb12u1 62dc4e2bcd45f6f0e89cbc3522cc90eb174dca0eef0a0d19ead289833b390cd7 77b8c1c5fc6d110f08535ccb76f65c284a441e544a0698e3dee65c5bda882eee"
  "googletest 1.12.1-0.2 81964fe578e9bd7c94dfdb09c8e4d6e6759e19967e397dbea48d1c10e45d0df2 03dca2d4c5d2add5afcca67a09c5664b04998ef2063b6bec0cb84563e6eef422"
)
# The table, the compiler and this script decide what is built.
key=$( { printf '%s\n' "${packages[@]}"; x86_64-w64-mingw32-g++-posix --version | head -n1; cat "$0"; } | sha256sum | cut -c1-16)
if [ -f "$sysroot/.key" ] && [ "$(cat "$sysroot/.key")" = "$key" ]; then
  echo "windows-deps: sysroot $sysroot is current"
  exit 0
fi
rm -rf "$sysroot" "$deps/build" "$deps/source"
mkdir -p "$deps/download" "$deps/build" "$deps/source" "$sysroot"

check() { # file sha256 -> true when the file is there with that checksum
  [ -f "$1" ] && echo "$2  $1" | sha256sum --check --status
}

# Unpacks one package into $deps/source/<package> and prints nothing else.
unpack() {
  local package=$1 version=$2 orig_sum=$3 debian_sum=$4
  local upstream=${version%-*}
  local orig="$package"_"$upstream".orig.tar.gz
  local debian="$package"_"$version".debian.tar.xz
  cd "$deps/download"
  if ! check "$orig" "$orig_sum" || ! check "$debian" "$debian_sum"; then
    # apt checks the files against the signed archive index as it fetches them;
    # a file it cannot fetch is left out and judged below.
    apt-get source --download-only -qq "$package=$version" >/dev/null 2>&1 || true
  fi
  if ! check "$orig" "$orig_sum"; then
    echo "windows-deps: $orig is missing or does not match its recorded checksum" >&2
    exit 1
  fi
  local dir="$deps/source/$package"
  mkdir -p "$dir"
  tar -xzf "$orig" -C "$dir" --strip-components=1
  if [ -f "$debian" ] && ! check "$debian" "$debian_sum"; then
    echo "windows-deps: $debian does not match its recorded checksum" >&2
    exit 1
  elif [ -f "$debian" ]; then
    # Debian's patches (security fixes among them), in their series order.
    tar -xJf "$debian" -C "$dir"
    if [ -f "$dir/debian/patches/series" ]; then
      while read -r patch _; do
        case $patch in ''|'#'*) continue ;; esac
        patch -d "$dir" -p1 -s < "$dir/debian/patches/$patch"
      done < "$dir/debian/patches/series"
    fi
  else
    echo "windows-deps: $package: Debian's tarball cannot be fetched, building the upstream tarball" >&2
  fi
  cd "$root"
}

configure_and_install() { # package [cmake options...]
  local package=$1
  shift
  local log="$deps/$package.log"
  if ! { cmake -S "$deps/source/$package" -B "$deps/build/$package" -G Ninja -Wno-dev \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
      -DZC_WINDOWS_SYSROOT="$sysroot" -DZC_WINE_PREFIX="$root/$tree/wineprefix" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$sysroot" \
      -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_INSTALL_INCLUDEDIR=include -DCMAKE_INSTALL_BINDIR=bin \
      -DBUILD_SHARED_LIBS=OFF "$@" &&
    cmake --build "$deps/build/$package" -j"$jobs" &&
    cmake --install "$deps/build/$package"; } > "$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "windows-deps: building $package failed (log: $log)" >&2
    exit 1
  fi
}

for entry in "${packages[@]}"; do
  # shellcheck disable=SC2086
  unpack $entry
done

configure_and_install libebur128 -DENABLE_INTERNAL_QUEUE_H=ON -DENABLE_TESTS=OFF
# Its install directories must be given: cross-compiling, its project leaves
# them empty and would install into /.
configure_and_install kissfft -DKISSFFT_DATATYPE=float -DKISSFFT_STATIC=ON -DKISSFFT_TEST=OFF \
  -DKISSFFT_TOOLS=OFF -DKISSFFT_PKGCONFIG=ON
# Only what the host tool uses: WAV and the other built-in formats, no codec
# libraries, programs, examples or tests.
configure_and_install libsndfile -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF -DBUILD_PROGRAMS=OFF \
  -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF -DBUILD_REGTEST=OFF
configure_and_install googletest -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON

# nlohmann-json is headers only: the machine's installed copy, seen from the
# sysroot with its CMake package files.
mkdir -p "$sysroot/include" "$sysroot/share/cmake"
ln -sfn /usr/include/nlohmann "$sysroot/include/nlohmann"
cp -r /usr/share/cmake/nlohmann_json "$sysroot/share/cmake/"

echo "$key" > "$sysroot/.key"
rm -rf "$deps/build" "$deps/source"
echo "windows-deps: built into $sysroot"
