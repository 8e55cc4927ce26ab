#!/usr/bin/env bash
# Sets up, builds and starts Pavio on the bundled sample. On a machine without
# a display it runs the sample through pavio-batch instead and says so.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
sample="$PWD/samples/terrain.pnt"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] || [ ! -x build/bin/pavio ]; then
  if [ ! -x build/bin/pavio ]; then
    echo "Il programma grafico non è disponibile: eseguo l'esempio con pavio-batch."
  else
    echo "Nessun display (DISPLAY e WAYLAND_DISPLAY non sono impostati): eseguo l'esempio con pavio-batch."
  fi
  out="$PWD/build/sample-output"
  mkdir -p "$out"
  build/bin/pavio-batch --workdir "$out" --import-points "$sample" --tess2d \
    --export-model "$out/terrain.mdl" --export-vrml "$out/terrain.wrl"
  echo "Risultato scritto in $out/terrain.mdl e $out/terrain.wrl"
  exit 0
fi
exec build/bin/pavio "$sample"
