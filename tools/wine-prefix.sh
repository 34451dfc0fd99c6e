#!/usr/bin/env bash
# Prepares the project's private Wine prefix in a build tree, once:
#   tools/wine-prefix.sh BUILD_DIR
# and prints the prefix's path. Later calls only print it.
set -euo pipefail
build_dir=$(cd "$1" && pwd)
root="$build_dir/wine"
prefix="$root/prefix"
mkdir -p "$root/home"

exec 9>"$root/.lock"
flock 9
if [ -f "$prefix/.subplayer-ready" ]; then
  echo "$prefix"
  exit 0
fi

# ALSA's null device as the default one: the audio renderer needs a device to open.
cat > "$root/home/.asoundrc" <<'ASOUND'
pcm.!default { type null }
ctl.!default { type hw card 0 }
ASOUND

export WINEPREFIX="$prefix" HOME="$root/home" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
rm -rf "$prefix"
"$wine" wineboot -i >/dev/null 2>&1
# Without a window manager Wine waits 2 s on every hide or destroy of a managed window.
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
# A crash ends the process at once instead of waiting in the debugger.
"$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d '' /f >/dev/null 2>&1
"$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /t REG_SZ /d 1 /f >/dev/null 2>&1
# This Wine does not read the fonts-wine folder: copy Tahoma and the rest into the prefix.
cp /usr/share/wine/fonts/*.ttf "$prefix/drive_c/windows/Fonts/"
/usr/lib/wine/wineserver -w
touch "$prefix/.subplayer-ready"
echo "$prefix"
