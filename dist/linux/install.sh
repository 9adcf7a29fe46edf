#!/usr/bin/env bash
# Puts this copy of PIGMENTBURGH in your desktop's menu of games, for you
# alone: a launcher that starts the game in this folder, and its icon in every
# size, in your own data folder. ./uninstall.sh takes them out again.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd -P)
app=org.pigmentburgh.Pigmentburgh
data=${XDG_DATA_HOME:-$HOME/.local/share}
game=$here/pigmentburgh

[ -x "$game" ] || { echo "install.sh: $game is missing: unpack the whole folder and try again" >&2; exit 1; }
# A launcher's value is one line: a folder whose name breaks lines cannot be named there.
if [[ "$game" == *[$'\n\r\t']* ]]; then
  echo "install.sh: the folder's name holds a line break or a tab, which a launcher cannot name;" \
    "move the folder to one without and run ./install.sh again" >&2
  exit 1
fi

# The launcher's Exec value: the path alone where it is plain, else quoted,
# with ", `, $ and \ escaped inside the quotes, each backslash doubled again by
# the file's own escaping, and % (the launcher's field code mark) doubled.
exec_value=$game
if [[ ! "$exec_value" =~ ^[A-Za-z0-9/._+-]+$ ]]; then
  escaped=""
  for ((i = 0; i < ${#exec_value}; i++)); do
    c=${exec_value:i:1}
    case "$c" in
      "\\") escaped+="\\\\\\\\" ;;
      '"' | '`' | '$') escaped+="\\\\$c" ;;
      *) escaped+=$c ;;
    esac
  done
  exec_value="\"$escaped\""
fi
exec_value=${exec_value//%/%%}

launcher=$data/applications/$app.desktop
mkdir -p "$data/applications"
while IFS= read -r line; do
  if [[ "$line" == Exec=* ]]; then printf 'Exec=%s\n' "$exec_value"; else printf '%s\n' "$line"; fi
done <"$here/$app.desktop" >"$launcher.new"
mv "$launcher.new" "$launcher"

for icon in "$here"/icons/hicolor/*/apps/"$app.png"; do
  size=$(basename "$(dirname "$(dirname "$icon")")")
  mkdir -p "$data/icons/hicolor/$size/apps"
  cp "$icon" "$data/icons/hicolor/$size/apps/$app.png"
done
# Desktops notice a new launcher by themselves (it opens no file types, so no
# type cache needs it); a touched icon folder tells icon caches to look again.
touch "$data/icons/hicolor"

echo "PIGMENTBURGH is in your menu of games. It starts the game in $here:"
echo "keep the folder there, or run ./install.sh again after moving it. ./uninstall.sh takes it out."
