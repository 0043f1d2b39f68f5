#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# install_check.sh -- what a player and a packager get: installs into a temporary DESTDIR and
# checks the desktop entry, the AppStream metainfo and the manual pages with Debian's own
# tools; starts the installed game on the headless host from an empty folder with a fresh
# HOME and checks that the logo and the title show and the score lands in
# $HOME/.local/share/pendulix/pndxhis.dat; builds the .deb files, lists them, runs lintian
# (pedantic) on both and hardening-check on the programs they install; checks the licence
# line of every source file.
# Fails loudly at the first fault. Run by .ci/run after the tests.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
work=$(mktemp -d "${TMPDIR:-/tmp}/pendulix-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "install_check: FAILED: $*" >&2; exit 1; }
step() { echo "install_check: $*"; }

"$here/build.sh" check-tools
"$here/build.sh" build >/dev/null

step "installing into a DESTDIR"
dest=$work/dest
DESTDIR=$dest cmake --install "$build" --prefix /usr >/dev/null
usr=$dest/usr
for f in bin/pendulix bin/pictool bin/hiscore bin/libdemo share/pendulix/orva.lcr share/pendulix/pndxttl.crx \
         share/pendulix/readme.pdx share/pendulix/demo/demo.gsk share/doc/pendulix/README.md \
         share/doc/pendulix/differences.md; do
  [ -e "$usr/$f" ] || fail "$f is not installed"
done
for size in 16 32 48 64 128 256; do
  icon=$usr/share/icons/hicolor/${size}x${size}/apps/org.pendulix.Pendulix.png
  [[ $(file -b "$icon") == "PNG image data, $size x $size, 8-bit/color RGBA"* ]] || fail "no ${size}x${size} icon"
done
svg=$usr/share/icons/hicolor/scalable/apps/org.pendulix.Pendulix.svg
[[ $(file -b "$svg") == "SVG Scalable Vector Graphics image"* ]] || fail "no scalable icon"

step "desktop entry and metainfo"
desktop-file-validate "$usr"/share/applications/*.desktop || fail "desktop-file-validate"
grep -qx 'StartupWMClass=org.pendulix.Pendulix' "$usr"/share/applications/org.pendulix.Pendulix.desktop ||
  fail "the desktop entry does not name the window's class"
meta=$usr/share/metainfo/org.pendulix.pendulix.metainfo.xml
grep -q '<project_license>MIT</project_license>' "$meta" || fail "the metainfo has no project_license MIT"
grep -q '<metadata_license>CC0-1.0</metadata_license>' "$meta" || fail "the metainfo's licence is not CC0-1.0"
grep -q '<launchable type="desktop-id">org.pendulix.Pendulix.desktop</launchable>' "$meta" ||
  fail "the metainfo does not launch the desktop entry"
# Pedantic: any remark at all fails.
appstreamcli validate --pedantic --no-net "$meta" >"$work/appstream" 2>&1 || { cat "$work/appstream"; fail "appstreamcli validate"; }
if grep -E '^[EWIP]: ' "$work/appstream"; then fail "appstreamcli validate --pedantic has remarks"; fi

step "manual pages"
pages=("$usr"/share/man/man6/pendulix.6.gz "$usr"/share/man/man1/{pictool,hiscore,libdemo}.1.gz)
for page in "${pages[@]}"; do
  [ -e "$page" ] || fail "no $page"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) ||
    fail "man -l $page"
  [ -z "$warnings" ] || fail "man -l $page warns: $warnings"
done

step "the installed game from an empty folder, with a fresh HOME"
mkdir -p "$work/here" "$work/home"
(cd "$work/here" && env -u PENDULIX_DATA -u PENDULIX_HOME -u XDG_DATA_HOME -u ZEBSOUND HOME="$work/home" \
   PENDULIX_HOST=headless PENDULIX_SNAPDIR=. PENDULIX_SCRIPT="$here/tests/scripts/first_game.txt" \
   "$usr/bin/pendulix" >"$work/stdout" 2>"$work/stderr") || fail "pendulix: $(cat "$work/stderr")"
lit() { [ "$(head -c 64000 "$1" | tr -d '\000' | wc -c)" -gt 1000 ]; }
lit "$work/here/snap-000040-logo.bin" || fail "no logo"
lit "$work/here/snap-000900-title.bin" || fail "no title picture"
mine=$work/home/.local/share/pendulix
table=$("$usr/bin/hiscore" "$mine/pndxhis.dat") || fail "hiscore cannot read $mine/pndxhis.dat"
grep -q ' Tester ' <<<"$table" || fail "the score is not in $mine/pndxhis.dat"
[ "$(stat -c %a "$mine")" = 700 ] || fail "$mine is not mode 0700"
extra=$(cd "$work/here" && ls | grep -v '^snap-' || true)
[ -z "$extra" ] || fail "files written in the current folder: $extra"

step "the Debian package"
deb=$("$here/build.sh" package | tail -n 1)
[ -f "$deb" ] || fail "no package built"
case $(basename "$deb") in pendulix_*_*.deb) ;; *) fail "package name $(basename "$deb")" ;; esac
dpkg-deb -c "$deb" | tee "$work/contents"
grep -q 'usr/games/pendulix$' "$work/contents" || fail "the package has no /usr/games/pendulix"
[[ $(dpkg-deb -f "$deb" Depends) == *libsdl2* ]] || fail "the package's dependencies were not computed"
dev=$(dirname "$deb")/pendulix-dev_${deb#*/pendulix_}
[ -f "$dev" ] || fail "no pendulix-dev package beside $deb"
synopsis() { dpkg-deb -f "$1" Description | head -n 1; }
[ "$(synopsis "$deb")" != "$(synopsis "$dev")" ] || fail "both packages have the synopsis $(synopsis "$deb")"
for d in "$deb" "$dev"; do
  dpkg-deb --fsys-tarfile "$d" | tar -xO --wildcards './usr/share/doc/*/copyright' >"$work/copyright" ||
    fail "$(basename "$d") has no copyright file"
  head -n 1 "$work/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file of $(basename "$d") is not machine-readable"
  grep -qx 'License: Expat' "$work/copyright" || fail "the copyright file of $(basename "$d") names no MIT licence"
done
# Every E, W and P tag fails (I tags are for information).
lintian --pedantic --fail-on error,warning,pedantic "$deb" "$dev" || fail "lintian reports tags"

step "hardened programs, as the package installs them"
mkdir -p "$work/deb"
for d in "$deb" "$dev"; do dpkg-deb -x "$d" "$work/deb"; done
for p in pendulix pictool hiscore libdemo; do
  [ -x "$work/deb/usr/games/$p" ] || fail "the package has no /usr/games/$p"
done
# Every program the packages hold. Debian 12's C library start files carry no IBT/SHSTK marks,
# so no program linked there can claim control-flow protection, whatever it is compiled with:
# that one check is left out.
while IFS= read -r p; do
  [[ $(file -b "$p") == ELF*executable* ]] || continue
  hardening-check --nocfprotection "$p" || fail "hardening-check ${p#"$work/deb"}"
done < <(find "$work/deb" -type f -perm -u+x | sort)

step "licence"
[ "$(head -n 1 "$here/LICENSE")" = "MIT License" ] || fail "LICENSE is not the MIT licence"
"$here/tools/spdx.sh" --check || fail "source files without their SPDX-License-Identifier line"
step "passed"
