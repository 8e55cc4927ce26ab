#!/usr/bin/env bash
# The Debian package, end to end: made by cpack from BUILD_DIR, installed on this machine,
# its programs run from their installed places on the installed samples, its desktop entry,
# metainfo, MIME types and manual pages checked, and removed again.
#   check-package.sh BUILD_DIR
# Exits 77 (skipped) where packages cannot be installed: not Debian, or neither root nor sudo.
set -euo pipefail
build=$(cd "$1" && pwd)

skip() { echo "skipped: $1"; exit 77; }
command -v dpkg >/dev/null && command -v apt-get >/dev/null || skip "not a Debian system (no dpkg, apt-get)"
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  as_root=(sudo -n)
else
  skip "installing the package needs root or sudo without a password"
fi

work=$(mktemp -d)
# One run at a time on a machine: the package is installed system-wide. The lock is opened for
# reading, which works whoever made it.
lock=/tmp/pavio-package-test.lock
[ -e "$lock" ] || : >"$lock"
exec 9<"$lock"
flock 9

# A pavio installed before the test is replaced by this one and left installed.
installed_before=$(dpkg-query -W -f='${Status}' pavio 2>/dev/null | grep -c "install ok installed" || true)
cleanup() {
  if [ "$installed_before" -eq 0 ]; then
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq -o DPkg::Lock::Timeout=300 pavio \
      >/dev/null 2>&1 || "${as_root[@]}" dpkg --remove pavio >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
check() {
  local what=$1
  shift
  if ! "$@" >"$work/out" 2>&1; then
    fail "$what: $* gave:"
    cat "$work/out" >&2
  fi
}

# The package, made beside the test so that a package made by scripts/package.sh stays as it was.
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
arch=$(dpkg --print-architecture)
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; exit 1; }
deb=$work/package/pavio_${version}_${arch}.deb
[ -f "$deb" ] || { echo "FAIL: no $deb; cpack made: $(ls "$work/package")" >&2; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libtriangle-1.6 libqt6widgets6 libtbb12 qt6-qpa-plugins; do
  [[ $depends == *"$needed"* ]] || fail "Depends does not name $needed: $depends"
done

"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  -o DPkg::Lock::Timeout=300 "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; exit 1; }
[ "$(dpkg-query -W -f='${Version}' pavio)" = "$version" ] || fail "dpkg does not list pavio $version"

for program in pavio pavio-batch dewall; do
  [ -x "/usr/bin/$program" ] || fail "/usr/bin/$program is not installed"
  if ldd "/usr/bin/$program" | grep -q "not found"; then
    fail "/usr/bin/$program misses libraries: $(ldd "/usr/bin/$program" | grep "not found")"
  fi
done
share=/usr/share
for file in pavio/Help.txt pavio/samples/terrain.pnt applications/pavio.desktop mime/packages/pavio.xml \
  metainfo/io.github.pavio.Pavio.metainfo.xml icons/hicolor/scalable/apps/pavio.svg \
  icons/hicolor/48x48/apps/pavio.png icons/hicolor/256x256/apps/pavio.png; do
  [ -f "$share/$file" ] || fail "$share/$file is not installed"
done

# The installed programs, from a directory of their own: pavio-batch finds the installed dewall beside itself.
mkdir "$work/run"
cd "$work/run"
check "2D tessellation of the terrain" \
  /usr/bin/pavio-batch --import-points $share/pavio/samples/terrain.pnt --tess2d --export-model terrain.mdl
[ "$(head -n 1 terrain.mdl 2>/dev/null)" = "$(head -n 1 $share/pavio/samples/terrain.pnt)" ] ||
  fail "terrain.mdl does not hold the terrain's points"
check "3D tessellation of the torus" \
  /usr/bin/pavio-batch --import-model $share/pavio/samples/torus.mdl --tess3d --export-model torus.mdl
mkdir dewall
printf '5\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 1 1\n' >dewall/five.pnt
check "dewall on five points" /usr/bin/dewall -c -t dewall/five.pnt dewall/five.ttr
code=$(tr -d '[:space:]' <dewall/swap.tmp 2>/dev/null || true)
[ "$code" = 1 ] || fail "dewall wrote the code '$code', not 1"
[ "$(head -n 1 dewall/five.ttr 2>/dev/null || echo 0)" -ge 2 ] || fail "five.ttr holds fewer than two tetrahedra"

# What the desktop reads.
check "desktop entry" desktop-file-validate $share/applications/pavio.desktop
check "metainfo" appstreamcli validate --no-net $share/metainfo/io.github.pavio.Pavio.metainfo.xml
for type in document:pvo points:pnt model:mdl; do
  grep -qF ":application/x-pavio-${type%:*}:*.${type#*:}" $share/mime/globs2 ||
    fail "the MIME database does not give *.${type#*:} the type application/x-pavio-${type%:*}"
done
for page in pavio pavio-batch dewall; do
  # Any warning of the formatter is a fault of the page.
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man $page: $warnings"
done

# Removed again; then nothing of it stays.
if [ "$installed_before" -eq 0 ]; then
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq -o DPkg::Lock::Timeout=300 pavio \
    >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "the package cannot be removed"; }
  for left in /usr/bin/pavio /usr/bin/dewall $share/pavio $share/applications/pavio.desktop; do
    [ ! -e "$left" ] || fail "$left is left after the removal"
  done
fi
exit "$failed"
