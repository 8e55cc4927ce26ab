#!/usr/bin/env bash
# Every program answers --version alone with one line, "NAME VERSION", and status 0; the desktop
# program without any display to open. dewall's --version counts only as its sole argument: with
# files beside it, it is an unknown option, so a dataset may still be named anything.
#   check-version.sh VERSION PAVIO PAVIO_BATCH DEWALL
set -u
version=$1 pavio=$2 batch=$3 dewall=$4
failed=0
check() {  # NAME EXPECTED_STATUS EXPECTED_OUTPUT COMMAND...
    local name=$1 status=$2 expected=$3
    shift 3
    local out rc
    out=$("$@" 2>/dev/null)
    rc=$?
    if [ "$rc" != "$status" ] || { [ -n "$expected" ] && [ "$out" != "$expected" ]; }; then
        echo "FAIL $name: status $rc (wanted $status), output \"$out\" (wanted \"$expected\")"
        failed=1
    fi
}
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
check pavio 0 "pavio $version" "${no_display[@]}" "$pavio" --version
check pavio-batch 0 "pavio-batch $version" "$batch" --version
check dewall 0 "dewall $version" "$dewall" --version
# Anything beside it is a use of the program, not a question about its version.
check "dewall with files" 2 "" "$dewall" --version data.pnt result.ttr
check "pavio-batch with a step" 2 "" "$batch" --version --tess2d
exit $failed
