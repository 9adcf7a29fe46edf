#!/usr/bin/env bash
# Fetches and unpacks the Debian source packages of the libraries the game
# links into its self-contained builds (Windows, the browser, the Linux
# tarball), with apt pointed at a private source list and state folder: the
# system's own package configuration is never changed.
# Usage: scripts/fetch-sources.sh FOLDER PACKAGE...
# Each package ends up unpacked, Debian's patches applied, in FOLDER/PACKAGE
# (a link to the versioned folder); a package already there is not fetched again.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 FOLDER PACKAGE..." >&2; exit 2; }
folder=$1
shift
mkdir -p "$folder"
folder=$(cd "$folder" && pwd)

wanted=()
for package; do [ -e "$folder/$package/.fetched" ] || wanted+=("$package"); done
[ ${#wanted[@]} -eq 0 ] && exit 0

# The libraries come from Debian 12's sources, whatever the machine runs, so
# that every machine makes the same downloads: from the machine's own Debian
# mirror where it has one, else from Debian's. The machine's mirror is the
# first of its package sources that is Debian's archive itself: suites of
# Debian's releases, the component main, and Debian's archive keyring (or no
# key named) to check it. A third party's source has suites, components or a
# key of its own, and is never taken for it; nor is the security archive,
# whose source pool is not reachable from every mirror: only the release and
# its updates are asked. Whatever mirror is taken, its lists must carry
# Debian's signature (signed-by below).
codename=bookworm
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
debian_mirror() {
  local file files=()
  for file in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] && files+=("$file")
  done
  [ ${#files[@]} -gt 0 ] || return 0
  awk '
    function debian_suite(suite) {
      sub(/-(updates|backports)$/, "", suite)
      return suite ~ /^(buster|bullseye|bookworm|trixie|forky|duke|sid|oldstable|stable|testing|unstable)$/
    }
    function has(list, word,   items, i) {
      split(list, items, /[ \t]+/)
      for (i in items) if (items[i] == word) return 1
      return 0
    }
    function any_debian_suite(list,   items, i) {
      split(list, items, /[ \t]+/)
      for (i in items) if (debian_suite(items[i])) return 1
      return 0
    }
    function ours(suites, components, signed) {
      return any_debian_suite(suites) && has(components, "main") && (signed == "" || signed ~ /debian-archive-keyring/)
    }
    function stanza_end(   uris) {
      if (!found && field["uris"] != "" && field["enabled"] != "no" &&
          ours(field["suites"], field["components"], field["signed-by"])) {
        split(field["uris"], uris, /[ \t]+/)
        print uris[1]
        found = 1
      }
      delete field
    }
    FNR == 1 { stanza_end() }
    found { exit }
    # deb822 files: one stanza a paragraph, "Field: value" a line; a key
    # written into the file itself (a continued Signed-By) is a third party'"'"'s.
    FILENAME ~ /\.sources$/ {
      if ($0 ~ /^[ \t]*$/) { stanza_end(); next }
      if ($0 ~ /^#/) next
      if ($0 ~ /^[ \t]/) next
      key = tolower($0); sub(/:.*/, "", key)
      value = $0; sub(/^[^:]*:[ \t]*/, "", value); sub(/[ \t]+$/, "", value)
      if (key == "signed-by" && value == "") value = "(a key of its own)"
      field[key] = value
      next
    }
    # One-line files: deb [OPTIONS] URI SUITE COMPONENT...
    /^[ \t]*deb(-src)?[ \t]/ {
      line = $0
      signed = ""
      if (match(line, /\[[^]]*\]/)) {
        options = substr(line, RSTART + 1, RLENGTH - 2)
        if (match(options, /signed-by=[^ \t]+/)) signed = substr(options, RSTART, RLENGTH)
        line = substr(line, 1, index(line, "[") - 1) substr(line, index(line, "]") + 1)
      }
      n = split(line, words, /[ \t]+/)
      first = words[1] == "" ? 2 : 1
      components = ""
      for (i = first + 3; i <= n; i++) components = components " " words[i]
      if (ours(words[first + 2], components, signed)) { print words[first + 1]; found = 1; exit }
    }
    END { stanza_end() }
  ' "${files[@]}" || true
}
mirror=""
# shellcheck disable=SC1091
if [ "$(. /etc/os-release && echo "${ID:-}")" = debian ]; then mirror=$(debian_mirror); fi
mirror=${mirror:-http://deb.debian.org/debian}

apt_dir=$folder/.apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
cat >"$apt_dir/sources.list" <<SOURCES
deb-src [signed-by=$keyring] $mirror $codename main
deb-src [signed-by=$keyring] $mirror $codename-updates main
SOURCES
apt_options=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=/dev/null"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "Debug::NoLocking=1"
)
log=$apt_dir/log
if ! apt-get "${apt_options[@]}" update >"$log" 2>&1; then
  tail -n 20 "$log" >&2
  echo "could not read the source package lists of $mirror" >&2
  exit 1
fi
for package in "${wanted[@]}"; do
  work=$(mktemp -d "$folder/.unpack.XXXXXX")
  if ! (cd "$work" && apt-get "${apt_options[@]}" source "$package" >>"$log" 2>&1); then
    tail -n 20 "$log" >&2
    rm -rf "$work"
    echo "could not fetch the source package $package" >&2
    exit 1
  fi
  unpacked=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  version_folder=$folder/$(basename "$unpacked")
  rm -rf "${version_folder:?}" "${folder:?}/${package:?}"
  mv "$unpacked" "$version_folder"
  rm -rf "$work"
  ln -s "$(basename "$version_folder")" "$folder/$package"
  touch "$folder/$package/.fetched"
  echo "fetched $(basename "$version_folder")"
done
