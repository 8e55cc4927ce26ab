#!/usr/bin/env bash
# The bundled samples, two ways:
#   check-samples.sh reproduced SOURCE_DIR            samples/make-samples.py writes exactly the committed files,
#                                                    no more and no fewer
#   check-samples.sh import SOURCE_DIR PAVIO_BATCH    every sample imports, with its triangles where it has
#                                                    faces; the scattered set loses points to the filter
set -euo pipefail
mode=$1
samples=$2/samples
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

case "$mode" in
  reproduced)
    python3 "$samples/make-samples.py" "$work/made"
    diff -r --exclude=make-samples.py "$work/made" "$samples"
    ;;
  import)
    batch=$3
    failed=0
    fail() { echo "FAIL $1: $2" >&2; failed=1; }
    # The first number after "label": in pavio-batch's JSON report.
    field() { grep -o "\"$2\":[0-9]*" <<<"$1" | head -n 1 | cut -d: -f2; }
    for file in "$samples"/*; do
      name=${file##*/}
      case "$name" in
        make-samples.py) continue ;;
        *.pnt) import=(--import-points "$file" --properties --tess2d --filter) ;;
        *.mdl) import=(--import-model "$file" --properties) ;;
        *.wrl) import=(--import-vrml "$file" --properties) ;;
        *) import=(--import "$file" --properties) ;;
      esac
      mkdir "$work/$name"
      if ! out=$("$batch" --workdir "$work/$name" --json "${import[@]}" 2>"$work/$name.err"); then
        if [[ $name == *.off ]] && grep -q "non è di un formato riconosciuto" "$work/$name.err"; then
          echo "note $name: this pavio-batch does not import OFF yet"
          continue
        fi
        fail "$name" "$(cat "$work/$name.err")"
        continue
      fi
      points=$(field "$out" Punti)
      triangles=$(field "$out" Triangoli)
      [ "${points:-0}" -gt 0 ] || fail "$name" "no points: $out"
      case "$name" in
        *.mdl | *.wrl | *.off) [ "${triangles:-0}" -gt 0 ] || fail "$name" "no triangles: $out" ;;
      esac
      if [ "$name" = scattered.pnt ]; then
        eliminated=$(field "$out" "Numero Punti Eliminati")
        [ "${eliminated:-0}" -gt 0 ] || fail "$name" "the filter removed nothing: $out"
      fi
      echo "ok $name: $points points, ${triangles:-0} triangles"
    done
    exit "$failed"
    ;;
  *)
    echo "check-samples.sh: reproduced or import, not $mode" >&2
    exit 2
    ;;
esac
