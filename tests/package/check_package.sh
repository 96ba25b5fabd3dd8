#!/usr/bin/env bash
# The Debian package as a user's package manager sees it: built by CPack from this build, it holds
# the program, its menu entry, icons, manual page and Debian's doc files, depends on the libraries
# the program links, and its program starts from where the package puts it. Nothing is installed.
#   check_package.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/out/linkora_*_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no linkora_VERSION_ARCH.deb in $(ls "$work/out")"
deb=${debs[0]}

# every file a desktop and Debian expect, at the place they look for it
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's#^\./##' >"$work/files"
expected=(usr/bin/linkora usr/share/applications/linkora.desktop usr/share/man/man1/linkora.1.gz
          usr/share/icons/hicolor/scalable/apps/linkora.svg
          usr/share/doc/linkora/copyright usr/share/doc/linkora/changelog.gz)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/linkora.png")
done
for f in "${expected[@]}"; do grep -qx "$f" "$work/files" || fail "$f is not in the package"; done
grep -v '/$' "$work/files" | grep -vxF -f <(printf '%s\n' "${expected[@]}") && fail "files nobody asked for"

# the fields a package manager shows and resolves
[ "$(dpkg-deb -f "$deb" Section)" = comm ] || fail "Section is not comm"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libqt6widgets6 libqt6gui6 libqt6core6 libstdc++6 fonts-dejavu-core; do
  [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
[ -n "$(dpkg-deb -f "$deb" Description | sed -n 2p)" ] || fail "no extended description"
dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -Eq '(pre|post)(inst|rm)$' && fail "maintainer scripts"

# the unpacked files: the entry validates, the manual renders cleanly, the program starts
dpkg-deb -x "$deb" "$work/root"
out=$(desktop-file-validate "$work/root/usr/share/applications/linkora.desktop" 2>&1) || true
[ -z "$out" ] || fail "desktop-file-validate: $out"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$work/root/usr/share/man/man1/linkora.1.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man: $warnings"
status=0
msg=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE "$work/root/usr/bin/linkora" 2>&1) || status=$?
[ "$status" -eq 1 ] && [ "$msg" = "linkora: cannot open the display: DISPLAY is not set" ] || fail "the packaged program: status $status, $msg"
# the packaged program is the package's version, and its manual tells every option its --help does
version=$(dpkg-deb -f "$deb" Version)
out=$("$work/root/usr/bin/linkora" --version) || fail "the packaged program's --version failed"
[ "$out" = "linkora $version" ] || fail "the packaged program says \"$out\", the package is $version"
manual=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$work/root/usr/share/man/man1/linkora.1.gz" 2>/dev/null | sed 's/\xe2\x80\x90//g')
options=$("$work/root/usr/bin/linkora" --help | grep -oE '^ +(-[a-z], )?--[a-z]+' | grep -oE -- '--[a-z]+')
[ -n "$options" ] || fail "--help names no option"
for option in $options; do
  grep -qe "$option" <<<"$manual" || fail "the manual page does not tell $option"
done
echo "package $(basename "$deb") checked: ${#expected[@]} files, Depends: $depends"
