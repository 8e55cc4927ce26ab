#!/usr/bin/env python3
"""The whole chain a terrain takes, as two programs run it from the command line.

Pavio: `pavio-batch --import-points terrain.pnt --tess2d --export-vrml out.wrl`, one process.
Reference: the same chain by Triangle's own program and plain text conversions: awk makes the node
file from the point file, `triangle -Q` triangulates it, and awk writes the VRML 2.0 file of Pavio's
layout from Triangle's .node and .ele files. Every process is timed from its start to its exit, with
its peak resident memory from the system (wait4); the best of RUNS runs is kept.

    bench/end_to_end.py PAVIO_BATCH [--points N] [--runs RUNS] [--table FILE]
"""
import argparse
import math
import os
import random
import subprocess
import sys
import tempfile
import time

# Triangle's node file from a point file: the count line becomes the node header (2D, z as attribute).
PNT_TO_NODE = r'''NR == 1 { print $1, 2, 1, 0; next } NF >= 3 { print NR - 2, $1, $2, $3 }'''

# Triangle's .node and .ele files to VRML 2.0 in Pavio's layout: points, one colour each, faces twice.
TO_VRML = r'''
FNR == 1 { file++; next }
file == 1 && NF >= 4 { x[n] = $2; y[n] = $3; z[n] = $4; n++ }
file == 2 && NF >= 4 { a[m] = $2; b[m] = $3; c[m] = $4; m++ }
END {
    print "#VRML V2.0 utf8"
    print "#PAVIO - Pavio: mesh di triangoli da insiemi di punti 3D con la tessellazione di Delaunay 2D e 3D,"
    print "#        la ricostruzione di superfici HRBF e la visualizzazione OpenGL interattiva"
    print ""
    print "Viewpoint {\n        position 0 0 3\n        orientation 0 0 1 0\n        fieldOfView 0\n}"
    print "DirectionalLight {\n        intensity 0.2\n        ambientIntensity 0.2\n        color 0.9 0.9 0.9"
    print "        direction 0 -1 -1\n}"
    print "Group {\nchildren Group{\nchildren [\nTransform {\nchildren Shape {\nappearance Appearance {"
    print "material Material {\nambientIntensity 1\ndiffuseColor 0.9 0.9 0.9\nspecularColor 0 0 0"
    print "emissiveColor 0 0 0\nshininess 0\ntransparency 0\n}\n}\ngeometry IndexedFaceSet {\ncoord Coordinate {"
    print "point ["
    for (i = 0; i < n; i++) printf "         %f %f %f,\n", x[i], y[i], z[i]
    print "]\n}\ncolor Color {\ncolor ["
    for (i = 0; i < n; i++) print "    0.9 0.9 0.9,"
    print "]\n}\ncoordIndex ["
    for (i = 0; i < m; i++) printf "        %d, %d, %d, -1,\n", a[i], b[i], c[i]
    print "]\ncolorIndex ["
    for (i = 0; i < m; i++) printf "        %d, %d, %d, -1,\n", a[i], b[i], c[i]
    print "]\ncolorPerVertex TRUE\nccw TRUE\nsolid TRUE\ncreaseAngle 8\n}\n}"
    print "translation 0 0 0\ncenter 0 0 0\nscale 1 1 1\n}\n]\n}\n}"
}
'''


def run(command, cwd, stdout=None):
    """Runs one process; returns its wall seconds and peak resident bytes.

    The peak comes from /usr/bin/time: the system's figure for a process counts the memory of the one
    that forked it, and this interpreter is larger than some of the programs measured."""
    peak_file = os.path.join(cwd, "peak.txt")
    start = time.perf_counter()
    out = open(stdout, "wb") if stdout else subprocess.DEVNULL
    try:
        done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak_file] + command, cwd=cwd, stdout=out,
                              stderr=subprocess.PIPE)
    finally:
        if stdout:
            out.close()
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"failed ({done.returncode}): {' '.join(command)}\n{done.stderr.decode(errors='replace')}")
    with open(peak_file) as f:
        return seconds, int(f.read().split()[-1]) * 1024


def terrain(path, n):
    """Jittered grid points over 2,000 x 2,000 with smooth hills, as a point file."""
    rng = random.Random(12345)
    side = math.isqrt(n) + 1
    cell = 2000.0 / side
    lines = [f"{n}\n"]
    for k in range(n):
        i, j = k % side, k // side
        x = (i + rng.random()) * cell
        y = (j + rng.random()) * cell
        z = 40 * math.sin(x / 170) * math.cos(y / 230) + 15 * math.sin((x + y) / 60)
        lines.append(f"{x:f} {y:f} {z:f}\n")
    with open(path, "w") as f:
        f.writelines(lines)


def count_faces(path):
    """The faces of a VRML file of this layout: the lines of its coordIndex list."""
    faces, inside = 0, False
    with open(path, "rb") as f:
        for line in f:
            if line.startswith(b"coordIndex ["):
                inside = True
            elif inside:
                if line.startswith(b"]"):
                    break
                faces += 1
    return faces


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("batch")
    parser.add_argument("--points", type=int, default=1_000_000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--table", help="append the machine-readable row to this file")
    args = parser.parse_args()
    batch = os.path.abspath(args.batch)

    with tempfile.TemporaryDirectory(prefix="pavio-e2e-") as work:
        terrain(os.path.join(work, "terrain.pnt"), args.points)
        best_ours = best_ref = (math.inf, 0)
        stages_best = None
        for _ in range(args.runs):
            ours = run([batch, "--import-points", "terrain.pnt", "--tess2d", "--export-vrml", "pavio.wrl"], work)
            stages = [
                run(["awk", PNT_TO_NODE, "terrain.pnt"], work, os.path.join(work, "ref.node")),
                run(["triangle", "-Q", "ref.node"], work),
                run(["awk", TO_VRML, "ref.1.node", "ref.1.ele"], work, os.path.join(work, "ref.wrl")),
            ]
            ref = (sum(s[0] for s in stages), max(s[1] for s in stages))
            if ours[0] < best_ours[0]:
                best_ours = ours
            if ref[0] < best_ref[0]:
                best_ref, stages_best = ref, stages
        faces_ours = count_faces(os.path.join(work, "pavio.wrl"))
        faces_ref = count_faces(os.path.join(work, "ref.wrl"))

    print(f"{args.points:,} terrain points: import, 2D tessellation, VRML export; "
          f"{os.cpu_count()} cores; best of {args.runs}")
    print(f"  pavio-batch               {best_ours[0]:8.3f} s  peak {best_ours[1] / 1e6:8.1f} MB")
    names = ["awk point file to .node", "triangle -Q", "awk .node/.ele to VRML"]
    for name, (seconds, peak) in zip(names, stages_best):
        print(f"  {name:<25} {seconds:8.3f} s  peak {peak / 1e6:8.1f} MB")
    print(f"  reference chain           {best_ref[0]:8.3f} s  peak {best_ref[1] / 1e6:8.1f} MB")
    # Triangle reads the decimals as doubles, Pavio as floats: collinear points on the hull may differ.
    print(f"  -> {best_ref[0] / best_ours[0]:.1f}x faster; {faces_ours:,} triangles"
          + ("" if faces_ours == faces_ref else f" (the reference: {faces_ref:,})"))
    if args.table:
        with open(args.table, "a") as f:
            size = f"{args.points / 1e6:g}M" if args.points >= 1_000_000 else f"{args.points // 1000:,}k"
            f.write(f"import, 2D, VRML export of {size} terrain points (pavio-batch)\t"
                    f"triangle -Q + awk conversions\t{best_ours[0]:.6f}\t{best_ref[0]:.6f}\t{best_ours[1]}\n")


if __name__ == "__main__":
    main()
