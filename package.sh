#!/usr/bin/env bash
# Makes the downloads a player can use, in packages/:
#   windows  pigmentburgh-VERSION-windows-x64.zip  (scripts/package-windows.sh)
#   web      pigmentburgh-VERSION-web.zip          (scripts/package-web.sh)
#   deb      pigmentburgh_VERSION_amd64.deb        (scripts/package-deb.sh)
#   linux    pigmentburgh-VERSION-linux-x86_64.tar.gz (scripts/package-linux.sh)
#   all      every one of them
# and SHA256SUMS over every file in packages/. Each installs what it needs
# (scripts/install-deps.sh) and builds in a folder of its own under build-*/,
# where the libraries it links in are built once.
set -euo pipefail
cd "$(dirname "$0")"
usage() { echo "usage: $0 windows|web|deb|linux|all" >&2; exit 2; }
[ $# -eq 1 ] || usage
case "$1" in
  all) kinds=(windows web deb linux) ;;
  windows | web | deb | linux) kinds=("$1") ;;
  *) usage ;;
esac
mkdir -p packages
# A kind that cannot be made yet does not hold up the others; the run still
# fails at the end, since the release is not whole.
missing=()
for kind in "${kinds[@]}"; do
  script=scripts/package-$kind.sh
  if [ ! -x "$script" ]; then
    echo "$kind: not packaged yet ($script is missing)" >&2
    missing+=("$kind")
    continue
  fi
  "$script" packages
done
# The sums cover whatever packages/ holds, so a partial run still leaves a true list.
(
  cd packages
  mapfile -t files < <(find . -maxdepth 1 -type f ! -name SHA256SUMS ! -name '.*' -printf '%f\n' | LC_ALL=C sort)
  sums=$(if [ ${#files[@]} -gt 0 ]; then sha256sum -- "${files[@]}"; fi)
  printf '%s\n' "$sums" >SHA256SUMS
)
echo "packages/: $(cd packages && find . -maxdepth 1 -type f ! -name SHA256SUMS | wc -l) files, sums in packages/SHA256SUMS"
if [ ${#missing[@]} -gt 0 ]; then
  echo "not made: ${missing[*]}" >&2
  exit 1
fi
