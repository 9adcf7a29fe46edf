# What the package scripts share: their start, the version, the release's
# time stamp, archives that come out the same on every run, and the libraries
# linked in, each built once until what it is built from changes.
# Sourced by scripts/package-*.sh and scripts/build-*-libs.sh.
# shellcheck shell=bash

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# begin_package KIND PACKAGES_DIR: checks the arguments, installs what KIND is
# made with, and sets out (the packages folder, made) and SOURCE_DATE_EPOCH.
begin_package() {
  [ $# -eq 2 ] || { echo "usage: scripts/package-$1.sh PACKAGES_DIR" >&2; exit 2; }
  mkdir -p "$2"
  # shellcheck disable=SC2034  # read by the package script
  out=$(cd "$2" && pwd)
  "$ROOT/scripts/install-deps.sh" "$1"
  release_epoch
}

# project_version BUILD_DIR: the version project() gave the configured build.
project_version() {
  local version
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt")
  [ -n "$version" ] || { echo "no project version in $1/CMakeCache.txt" >&2; return 1; }
  echo "$version"
}

# upstream_version SOURCE_LINK: the upstream version of a Debian source folder
# that scripts/fetch-sources.sh linked by its name: libsdl2-2.26.5+dfsg is 2.26.5.
upstream_version() { readlink "$1" | sed 's/.*-\([0-9][0-9.]*[0-9]\).*/\1/'; }

# The time every packaged file carries: SOURCE_DATE_EPOCH when the caller set
# it, else midnight (UTC) of the newest release's date in CHANGELOG.md. So the
# same release gives the same bytes from a clone, a source archive or a later
# commit that leaves it unchanged. Exported for dpkg-deb and the compilers.
release_epoch() {
  local date
  if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    date=$(sed -n 's/^## [0-9][^ ]* (\([0-9-]*\))$/\1/p' "$ROOT/CHANGELOG.md" | head -n 1)
    [ -n "$date" ] || { echo "CHANGELOG.md names no release date" >&2; return 1; }
    SOURCE_DATE_EPOCH=$(date -u -d "$date" +%s)
  fi
  export SOURCE_DATE_EPOCH
}

# settle_tree DIR: modes as a package wants them whatever the umask (folders
# and programs 755, other files 644) and every time stamp at the release's.
settle_tree() {
  find "$1" -type d -exec chmod 755 {} +
  find "$1" -type f -perm /111 -exec chmod 755 {} +
  find "$1" -type f ! -perm /111 -exec chmod 644 {} +
  find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# zip_tree DIR OUT: every file under DIR packed into OUT, names sorted, no
# entries for folders and no extra fields of this machine's (owner ids, access
# times). zip records local time, so it is told the time is UTC.
zip_tree() {
  rm -f "$2" "$2.part"
  (cd "$1" && find . -type f -printf '%P\n' | LC_ALL=C sort | TZ=UTC zip -q -X -D -9 "$2.part" -@)
  mv "$2.part" "$2"
}

# tar_gz DIR NAME OUT: DIR/NAME packed into OUT, owned by root, names sorted,
# no time stamp but the release's, and none in the compression either.
tar_gz() {
  tar --sort=name --format=gnu --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
    -C "$1" -cf - "$2" | gzip -9n >"$3.part"
  mv "$3.part" "$3"
}

# ---- the libraries linked in, built from Debian's sources once ------------------

# built_from STAMP RECIPE: whether the library STAMP stands for was built from
# RECIPE: the versions of its sources, the compiler and the flags, on one
# line. A library is built again whenever any of them changes.
built_from() { [ -f "$1" ] && [ "$(cat "$1")" = "$2" ]; }
# mark_built STAMP RECIPE: says that it was, once the library is complete.
mark_built() { printf '%s\n' "$2" >"$1"; }
# source_versions FOLDER PACKAGE...: the versions scripts/fetch-sources.sh
# fetched into FOLDER (zlib-1.2.13.dfsg ...), for a recipe.
source_versions() {
  local folder=$1 package versions=()
  shift
  for package; do versions+=("$(readlink "$folder/$package")"); done
  echo "${versions[*]}"
}
# compiler_version COMPILER: its first line of --version, for a recipe.
compiler_version() { "$1" --version | sed -n 1p; }

# zlib's library alone, which is a handful of C files: its own build scripts
# would also make the shared library and rewrite the source folder.
ZLIB_FILES=(adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees
            uncompr zutil)
# build_zlib SOURCE WORK PREFIX CC AR FLAG...: PREFIX/lib/libz.a, compiled
# with CC and the FLAGs in WORK, and its headers in PREFIX/include.
build_zlib() {
  local source=$1 work=$2 prefix=$3 cc=$4 ar=$5 file objects=()
  shift 5
  rm -rf "$work"
  mkdir -p "$work" "$prefix/lib" "$prefix/include"
  for file in "${ZLIB_FILES[@]}"; do
    "$cc" "$@" -c "$source/$file.c" -o "$work/$file.o"
    objects+=("$work/$file.o")
  done
  rm -f "$prefix/lib/libz.a"
  "$ar" rcsD "$prefix/lib/libz.a" "${objects[@]}"
  cp "$source/zlib.h" "$source/zconf.h" "$prefix/include/"
}
