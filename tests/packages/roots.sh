# Fresh minimal Debian roots to install and play the downloads in: made once
# with debootstrap and kept as a tarball (PRISTINE), unpacked anew for each
# check, with /proc, a /dev/shm and the host's X sockets mounted in, and taken
# apart again however the check ends.
# Sourced by run.sh and by each check's own bash.
# shellcheck shell=bash

ROOT_MOUNTS=()

# The Debian mirror and release this machine uses.
root_mirror() {
  local mirror
  mirror=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  [ -z "$mirror" ] && mirror=$(awk '/^deb / {print $2; exit}' /etc/apt/sources.list 2>/dev/null || true)
  echo "${mirror:-http://deb.debian.org/debian}"
}
# shellcheck disable=SC1091
root_codename() { (. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}"); }

# roots_possible: true when this machine can make and enter roots; otherwise
# prints why not. A chroot or container without the right to mount cannot.
roots_possible() {
  local probe
  [ "$(id -u)" -eq 0 ] || { echo "not running as root"; return 1; }
  for tool in debootstrap chroot mount umount; do
    command -v "$tool" >/dev/null || { echo "$tool is missing"; return 1; }
  done
  probe=$(mktemp -d "${TMPDIR:-/tmp}/pigment-mount-probe.XXXXXX")
  if ! mount -t tmpfs tmpfs "$probe" 2>/dev/null; then
    rmdir "$probe"
    echo "no right to mount here"
    return 1
  fi
  umount "$probe"
  rmdir "$probe"
}

# make_pristine TARBALL LOG: a minimal root of this machine's release, packed
# into TARBALL unless it is there already. Bounded: the mirror may be slow.
make_pristine() {
  local tarball=$1 log=$2 base
  [ -s "$tarball" ] && return 0
  mkdir -p "$(dirname "$tarball")"
  base=$(mktemp -d "$(dirname "$tarball")/base.XXXXXX")
  if ! timeout 1200 debootstrap --variant=minbase "$(root_codename)" "$base" "$(root_mirror)" >"$log" 2>&1; then
    rm -rf --one-file-system "$base"
    echo "debootstrap failed or took over 20 minutes (see $log)"
    return 1
  fi
  tar -C "$base" -cf "$tarball.part" . && mv "$tarball.part" "$tarball"
  rm -rf --one-file-system "$base"
}

# new_root DIR: DIR made a fresh root from PRISTINE, ready to enter.
new_root() {
  local r=$1
  mkdir -p "$r"
  tar -C "$r" -xf "$PRISTINE"
  # The root's own folder is "/" inside: everyone passes through it.
  chmod 755 "$r"
  cp /etc/resolv.conf "$r/etc/resolv.conf"
  mount -t proc proc "$r/proc" && ROOT_MOUNTS+=("$r/proc")
  mkdir -p "$r/dev/shm" && mount -t tmpfs tmpfs "$r/dev/shm" && ROOT_MOUNTS+=("$r/dev/shm")
  # The game reaches the X server of this machine through its socket.
  mkdir -p "$r/tmp/.X11-unix" && mount --bind /tmp/.X11-unix "$r/tmp/.X11-unix" && ROOT_MOUNTS+=("$r/tmp/.X11-unix")
  [ -c "$r/dev/null" ] || { echo "the root has no /dev/null"; return 1; }
}

# drop_root DIR: unmounts what new_root mounted and deletes the root, but only
# once nothing is mounted under it any more.
drop_root() {
  local r=$1 i
  for ((i = ${#ROOT_MOUNTS[@]} - 1; i >= 0; i--)); do umount "${ROOT_MOUNTS[$i]}" 2>/dev/null || umount -l "${ROOT_MOUNTS[$i]}"; done
  ROOT_MOUNTS=()
  if grep -qF " $r/" /proc/self/mounts; then
    echo "still mounted under $r, left in place" >&2
    return 1
  fi
  rm -rf --one-file-system "$r"
}

# in_root DIR SECONDS COMMAND...: runs COMMAND as root inside DIR, bounded.
in_root() {
  local r=$1 seconds=$2
  shift 2
  timeout "$seconds" chroot "$r" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}

# add_player DIR: an ordinary user "player" with a home; sets PLAYER_UID,
# PLAYER_GID and LOGIN_PATH (the PATH a login gives the player).
add_player() {
  in_root "$1" 60 useradd --create-home --shell /bin/bash player
  PLAYER_UID=$(in_root "$1" 10 id -u player)
  PLAYER_GID=$(in_root "$1" 10 id -g player)
  # shellcheck disable=SC2016  # the player's own shell expands it
  LOGIN_PATH=$(in_root "$1" 30 runuser -l player -c 'printf %s "$PATH"') || {
    echo "the player could not log in to the root"
    return 1
  }
}

# as_player_in DIR COMMAND...: runs COMMAND inside DIR as the player, with the
# environment a login gives and the host's display; the command replaces
# this process, so its pid is the program's.
as_player_in() {
  local r=$1
  shift
  exec chroot --userspec="$PLAYER_UID:$PLAYER_GID" "$r" env -i HOME=/home/player USER=player \
    PATH="$LOGIN_PATH" LANG=C.UTF-8 DISPLAY="$DISPLAY" SDL_VIDEODRIVER=x11 "$@"
}
