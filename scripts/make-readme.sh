#!/usr/bin/env bash
# Writes a download's README.txt for players from the one template all of them
# share, dist/README.txt.in: each blank @name@ is filled with the part of that
# name in dist/SYSTEM/readme-parts.txt, each @NAME@ with a value given here.
# A line of only "=" or "-" underlines the line above it, at its length.
# Usage: scripts/make-readme.sh SYSTEM OUT [NAME=VALUE ...]
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 SYSTEM OUT [NAME=VALUE ...]" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
system=$1 out=$2
shift 2
for pair in "$@"; do
  [[ "$pair" =~ ^[A-Z_]+=.+$ ]] || { echo "make-readme: not NAME=VALUE: '$pair'" >&2; exit 2; }
done
template=$root/dist/README.txt.in
parts_file=$root/dist/$system/readme-parts.txt
[ -f "$parts_file" ] || { echo "make-readme: no $parts_file" >&2; exit 1; }

# The parts: "[name]" starts one; the comment lines above the first are for
# the person editing. Blank lines at a part's end are dropped.
declare -A parts=()
name=""
while IFS= read -r line || [ -n "$line" ]; do
  if [[ "$line" =~ ^\[([a-z_]+)\]$ ]]; then
    name=${BASH_REMATCH[1]}
    [ -z "${parts[$name]+set}" ] || { echo "make-readme: $parts_file has [$name] twice" >&2; exit 1; }
    parts[$name]=""
  elif [ -n "$name" ]; then
    parts[$name]+="$line"$'\n'
  elif [[ "$line" != "#"* && -n "$line" ]]; then
    echo "make-readme: $parts_file: text before the first [part]: $line" >&2
    exit 1
  fi
done <"$parts_file"
for name in "${!parts[@]}"; do
  text=${parts[$name]}
  while [[ "$text" == *$'\n' ]]; do text=${text%$'\n'}; done
  parts[$name]=$text
done

# The template, its blanks filled: a blank alone on its line takes a part of
# many lines, a blank within a line a part of one.
text=""
used=" "
previous=""
while IFS= read -r line || [ -n "$line" ]; do
  for name in "${!parts[@]}"; do
    [[ "$line" == *"@$name@"* ]] || continue
    if [[ "$line" != "@$name@" && "${parts[$name]}" == *$'\n'* ]]; then
      echo "make-readme: [$name] of $parts_file fills a blank within a line, so it must be one line" >&2
      exit 1
    fi
    line=${line//"@$name@"/"${parts[$name]}"}
    used+="$name "
  done
  for pair in "$@"; do
    line=${line//"@${pair%%=*}@"/"${pair#*=}"}
  done
  if [[ "$line" =~ ^(=+|-+)$ && -n "$previous" ]]; then
    rule=${previous//?/${line:0:1}}
    line=$rule
  fi
  text+="$line"$'\n'
  previous=${text%$'\n'}
  previous=${previous##*$'\n'}
done <"$template"

# Values inside parts ("the C library @GLIBC@") are filled in the same way.
for pair in "$@"; do
  text=${text//"@${pair%%=*}@"/"${pair#*=}"}
done
for name in "${!parts[@]}"; do
  [[ "$used" == *" $name "* ]] || { echo "make-readme: [$name] of $parts_file fills no blank of $template" >&2; exit 1; }
done
left=$(grep -o '@[A-Za-z_]*@' <<<"$text" | sort -u | tr '\n' ' ' || true)
[ -z "$left" ] || { echo "make-readme: blanks left unfilled for $system: $left" >&2; exit 1; }
printf '%s' "$text" >"$out"
