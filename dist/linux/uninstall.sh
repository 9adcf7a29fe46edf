#!/usr/bin/env bash
# Takes PIGMENTBURGH out of your desktop's menu again: the launcher and the
# icons ./install.sh put in your data folder. This folder, and the world saved
# in it, stay as they are.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd -P)
app=org.pigmentburgh.Pigmentburgh
data=${XDG_DATA_HOME:-$HOME/.local/share}

rm -f "$data/applications/$app.desktop"
for icon in "$here"/icons/hicolor/*/apps/"$app.png"; do
  size=$(basename "$(dirname "$(dirname "$icon")")")
  rm -f "$data/icons/hicolor/$size/apps/$app.png"
done
echo "PIGMENTBURGH is out of your menu. The game and your world stay in $here;"
echo "delete that folder to remove them too."
