#!/usr/bin/env python3
"""Writes every sample data file of Pavio, always byte for byte the same.

    python3 samples/make-samples.py [DIR]      (DIR: where to write; default: beside this script)

The files, all made here from formulas and a seeded generator (standard library only):

    terrain.pnt             about 50,000 points of rolling ground on a jittered 1 m grid, 224 m a side
    scattered.pnt           330 points strewn over 30 m, some shot twice a few centimetres apart:
                            the near-point filter (tolerance 0.5) removes points
    pyramid.mdl             a square pyramid, 5 points and 6 triangles, closed
    torus.mdl               a closed torus, 512 points and 1,024 triangles
    icosahedron-vrml1.wrl   a VRML 1.0 icosahedron ("point [", "IndexedFaceSet {", "coordIndex [")
    vase-vrml2.wrl          a VRML 2.0 vase (the keywords "point" and "coordIndex" alone on their lines,
                            their "[" on the next)
    survey.las              a LAS 1.2 tile of 20 m by 20 m in UTM coordinates (scale 0.001, offsets 500,000
                            and 5,000,000): ground, a building and a tree, point format 1
    scan.ply                a binary PLY scan of a carved relief: points only, with colours, along scan lines
    trefoil.off             a closed trefoil knot tube in the OFF layout

Only Python's own Mersenne Twister (random.Random(seed).random()) and plain arithmetic are used, so the
output does not change between Python versions. Closed meshes are checked to face outwards (counter-clockwise
seen from outside) before they are written.
"""

import math
import os
import random
import struct
import sys


def number(value, decimals):
    text = "%.*f" % (decimals, value)
    # A tiny negative value would print as "-0.000".
    if text.lstrip("-").strip("0.") == "":
        text = text.lstrip("-")
    return text


def point_line(point, decimals):
    return " ".join(number(c, decimals) for c in point)


def signed_volume(points, triangles):
    total = 0.0
    for a, b, c in triangles:
        (ax, ay, az), (bx, by, bz), (cx, cy, cz) = points[a], points[b], points[c]
        total += ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx)
    return total / 6.0


def check_closed_outwards(name, points, triangles):
    edges = {}
    for a, b, c in triangles:
        for edge in ((a, b), (b, c), (c, a)):
            edges[edge] = edges.get(edge, 0) + 1
    # Closed and consistently oriented: every directed edge once, and its reverse once.
    if any(count != 1 or edges.get((b, a)) != 1 for (a, b), count in edges.items()):
        raise SystemExit("make-samples: %s is not a closed, consistently oriented surface" % name)
    if signed_volume(points, triangles) <= 0.0:
        raise SystemExit("make-samples: %s faces inwards" % name)


def grid_triangles(rows, columns, wrap_rows, wrap_columns, index):
    """Two triangles per cell of a (rows x columns) grid, counter-clockwise in (row, column) order."""
    triangles = []
    for i in range(rows if wrap_rows else rows - 1):
        for j in range(columns if wrap_columns else columns - 1):
            i1, j1 = (i + 1) % rows, (j + 1) % columns
            triangles.append((index(i, j), index(i1, j), index(i1, j1)))
            triangles.append((index(i, j), index(i1, j1), index(i, j1)))
    return triangles


# Pavio's own text files.


def point_file(points, decimals):
    return "%d\n" % len(points) + "".join(point_line(p, decimals) + "\n" for p in points)


def model_file(points, triangles):
    return point_file(points, 6) + "%d\n" % len(triangles) + "".join("%d %d %d\n" % t for t in triangles)


def terrain():
    rng = random.Random(1)
    side = 224

    def height(x, y):
        hills = (18.0 * math.exp(-((x - 70.0) ** 2 + (y - 150.0) ** 2) / (2 * 35.0**2)) +
                 12.0 * math.exp(-((x - 165.0) ** 2 + (y - 60.0) ** 2) / (2 * 28.0**2)) -
                 6.0 * math.exp(-((x - 120.0) ** 2 + (y - 105.0) ** 2) / (2 * 20.0**2)))
        # A stream bed winding across the slope.
        bed = 3.0 * math.exp(-((y - 40.0 - 25.0 * math.sin(x / 30.0)) ** 2) / (2 * 6.0**2))
        return hills - bed + 1.5 * math.sin(x / 17.0) * math.cos(y / 23.0) + 0.02 * x

    points = []
    for row in range(side):
        for column in range(side):
            # Within 0.2 m of the grid node: neighbours stay more than 0.5 m apart.
            x = column + 0.4 * (rng.random() - 0.5)
            y = row + 0.4 * (rng.random() - 0.5)
            z = height(x, y) + 0.06 * (rng.random() - 0.5)
            points.append((x, y, z))
    return point_file(points, 3)


def scattered():
    rng = random.Random(2)
    points = []
    for _ in range(300):
        x, y = 30.0 * rng.random(), 30.0 * rng.random()
        points.append((x, y, 2.0 + 0.05 * x + 0.3 * math.sin(y / 5.0) + 0.05 * rng.random()))
    # Points surveyed twice: the second shot lands 5 to 30 cm from the first.
    for _ in range(30):
        x, y, z = points[int(rng.random() * 300)]
        angle, distance = 2.0 * math.pi * rng.random(), 0.05 + 0.25 * rng.random()
        points.append((x + distance * math.cos(angle), y + distance * math.sin(angle), z + 0.02 * rng.random()))
    return point_file(points, 3)


def pyramid():
    points = [(0.0, 0.0, 1.0), (-1.0, -1.0, 0.0), (1.0, -1.0, 0.0), (1.0, 1.0, 0.0), (-1.0, 1.0, 0.0)]
    triangles = [(0, 1, 2), (0, 2, 3), (0, 3, 4), (0, 4, 1), (1, 3, 2), (1, 4, 3)]
    check_closed_outwards("pyramid.mdl", points, triangles)
    return model_file(points, triangles)


def torus():
    around, tube, big, small = 32, 16, 3.0, 1.0
    points = []
    for i in range(around):
        u = 2.0 * math.pi * i / around
        for j in range(tube):
            v = 2.0 * math.pi * j / tube
            ring = big + small * math.cos(v)
            points.append((ring * math.cos(u), ring * math.sin(u), small * math.sin(v)))
    triangles = grid_triangles(around, tube, True, True, lambda i, j: i * tube + j)
    check_closed_outwards("torus.mdl", points, triangles)
    return model_file(points, triangles)


# VRML, in the two layouts Pavio's importer reads: one point a line, one face a line.


def icosahedron():
    phi = (1.0 + math.sqrt(5.0)) / 2.0
    points = []
    for a in (-1.0, 1.0):
        for b in (-phi, phi):
            points += [(0.0, a, b), (a, b, 0.0), (b, 0.0, a)]
    triangles = []
    n = len(points)
    edge = lambda p, q: abs(math.dist(points[p], points[q]) - 2.0) < 1e-9
    for a in range(n):
        for b in range(a + 1, n):
            for c in range(b + 1, n):
                if edge(a, b) and edge(b, c) and edge(a, c):
                    (ax, ay, az), (bx, by, bz), (cx, cy, cz) = points[a], points[b], points[c]
                    ux, uy, uz, vx, vy, vz = bx - ax, by - ay, bz - az, cx - ax, cy - ay, cz - az
                    normal = (uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx)
                    outwards = normal[0] * ax + normal[1] * ay + normal[2] * az > 0.0
                    triangles.append((a, b, c) if outwards else (a, c, b))
    check_closed_outwards("icosahedron-vrml1.wrl", points, triangles)
    lines = ["#VRML V1.0 ascii", "", "# An icosahedron with edges of length 2.", "Separator {",
             "    Material {", "        diffuseColor 0.8 0.5 0.3", "    }",
             "    Coordinate3 {", "        point ["]
    lines += ["            %s," % point_line(p, 6) for p in points]
    lines += ["        ]", "    }", "    IndexedFaceSet {", "        coordIndex ["]
    lines += ["            %d, %d, %d, -1," % t for t in triangles]
    lines += ["        ]", "    }", "}"]
    return "".join(line + "\n" for line in lines)


def vase():
    around, levels, height = 24, 20, 3.0
    points = []
    for k in range(levels):
        z = height * k / (levels - 1)
        radius = 0.9 + 0.45 * math.sin(math.pi * z / height * 1.4) - 0.1 * z / height
        for i in range(around):
            u = 2.0 * math.pi * i / around
            points.append((radius * math.cos(u), radius * math.sin(u), z))
    # Walls: open at the top; the bottom is a fan around its centre.
    triangles = grid_triangles(around, levels, True, False, lambda i, k: k * around + i)
    centre = len(points)
    points.append((0.0, 0.0, 0.0))
    triangles += [(centre, (i + 1) % around, i) for i in range(around)]
    lines = ["#VRML V2.0 utf8", "", "# A vase, open at the top.", "Shape {",
             "    appearance Appearance {", "        material Material { diffuseColor 0.3 0.5 0.8 }", "    }",
             "    geometry IndexedFaceSet {", "        solid FALSE", "        coord Coordinate {",
             "            point", "            ["]
    lines += ["                %s," % point_line(p, 6) for p in points]
    lines += ["            ]", "        }", "        coordIndex", "        ["]
    lines += ["            %d, %d, %d, -1," % t for t in triangles]
    lines += ["        ]", "    }", "}"]
    return "".join(line + "\n" for line in lines)


# The exchange formats.


def survey_las():
    """LAS 1.2, point format 1, with a GeoTIFF key directory naming WGS 84 / UTM zone 32N."""
    rng = random.Random(3)
    scale, offset = 0.001, (500000.0, 5000000.0, 0.0)
    x0, y0, side = 512340.0, 5034560.0, 20.0
    ground = lambda x, y: 231.2 + 0.08 * (x - x0) + 0.03 * (y - y0) + 0.15 * math.sin((x - x0) / 3.0)
    records, ints = [], []
    lines, per_line = 60, 50
    for line in range(lines):
        y = y0 + side * (line + 0.5) / lines
        for k in range(per_line):
            x = x0 + side * (k + rng.random()) / per_line
            py = y + 0.1 * (rng.random() - 0.5)
            z, classification = ground(x, py) + 0.03 * (rng.random() - 0.5), 2
            if x0 + 4.0 <= x <= x0 + 10.0 and y0 + 11.0 <= py <= y0 + 16.0:
                z, classification = ground(x0 + 4.0, y0 + 11.0) + 6.5 + 0.05 * (x - x0 - 4.0), 6
            else:
                reach = math.hypot(x - x0 - 15.0, py - y0 - 5.0)
                if reach < 2.5:
                    z, classification = ground(x, py) + 8.0 - 1.2 * reach * reach / 2.5 + 0.3 * rng.random(), 5
            xyz = tuple(round((c - o) / scale) for c, o in zip((x, py, z), offset))
            ints.append(xyz)
            intensity = {2: 420, 5: 180, 6: 900}[classification] + int(60 * rng.random())
            gps_time = 302400.0 + 0.0005 * len(records)
            # Single returns (return 1 of 1), scan angle 0, user data 0, point source 7.
            records.append(struct.pack("<3iHBBbBHd", *xyz, intensity, 0x09, classification, 0, 0, 7, gps_time))
    real = [[i[axis] * scale + offset[axis] for i in ints] for axis in range(3)]
    keys = [1, 1, 0, 4, 1024, 0, 1, 1, 1025, 0, 1, 1, 3072, 0, 1, 32632, 3076, 0, 1, 9001]
    geokeys = struct.pack("<%dH" % len(keys), *keys)
    vlr = struct.pack("<H16sHH32s", 0, b"LASF_Projection", 34735, len(geokeys), b"GeoKeyDirectoryTag") + geokeys
    header_size, point_offset = 227, 227 + len(vlr)
    header = struct.pack("<4sHHIHH8sBB32s32sHHHIIBHI5I3d3d6d", b"LASF", 0, 0, 0, 0, 0, bytes(8), 1, 2,
                         b"OTHER", b"Pavio make-samples.py", 1, 2025, header_size, point_offset, 1, 1, 28,
                         len(records), len(records), 0, 0, 0, 0, scale, scale, scale, *offset,
                         max(real[0]), min(real[0]), max(real[1]), min(real[1]), max(real[2]), min(real[2]))
    assert len(header) == header_size
    return header + vlr + b"".join(records)


def scan_ply():
    """A laser scan of a carved panel seen from above, in millimetres: rows of samples with jitter and noise."""
    rng = random.Random(4)
    rows, columns, width, depth = 100, 120, 200.0, 150.0

    def relief(x, y):
        r = math.hypot(x - 100.0, y - 75.0)
        rosette = 6.0 * math.exp(-r * r / (2 * 30.0**2)) + 0.8 * math.cos(r / 4.0) * math.exp(-r / 60.0)
        groove = -1.5 if abs(x - 100.0) < 2.0 or abs(y - 75.0) < 2.0 else 0.0
        return rosette + (groove if r < 55.0 else 0.0)

    body = []
    for row in range(rows):
        y = depth * row / (rows - 1)
        for k in range(columns):
            x = width * (k + 0.5 * rng.random()) / columns
            yy = y + 0.3 * (rng.random() - 0.5)
            z = relief(x, yy) + 0.05 * (rng.random() - 0.5)
            grey = max(0, min(255, int(150 + 14 * z)))
            body.append(struct.pack("<3f3B", x, yy, z, grey, grey, int(grey * 0.9)))
    header = ("ply\nformat binary_little_endian 1.0\ncomment a scan of a carved panel, in millimetres\n"
              "element vertex %d\nproperty float x\nproperty float y\nproperty float z\n"
              "property uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n" % len(body))
    return header.encode("ascii") + b"".join(body)


def trefoil_off():
    along, around, radius = 96, 10, 0.4
    points = []
    for i in range(along):
        t = 2.0 * math.pi * i / along
        c = (math.sin(t) + 2.0 * math.sin(2 * t), math.cos(t) - 2.0 * math.cos(2 * t), -math.sin(3 * t))
        d1 = (math.cos(t) + 4.0 * math.cos(2 * t), -math.sin(t) + 4.0 * math.sin(2 * t), -3.0 * math.cos(3 * t))
        d2 = (-math.sin(t) - 8.0 * math.sin(2 * t), -math.cos(t) + 8.0 * math.cos(2 * t), 9.0 * math.sin(3 * t))
        # The Frenet frame: the knot bends everywhere, so it is defined all along and closes on itself.
        length = math.sqrt(sum(a * a for a in d1))
        tangent = tuple(a / length for a in d1)
        along_tangent = sum(a * b for a, b in zip(d2, tangent))
        normal = tuple(a - along_tangent * b for a, b in zip(d2, tangent))
        length = math.sqrt(sum(a * a for a in normal))
        normal = tuple(a / length for a in normal)
        binormal = (tangent[1] * normal[2] - tangent[2] * normal[1], tangent[2] * normal[0] - tangent[0] * normal[2],
                    tangent[0] * normal[1] - tangent[1] * normal[0])
        for j in range(around):
            theta = 2.0 * math.pi * j / around
            points.append(tuple(c[k] + radius * (math.cos(theta) * normal[k] + math.sin(theta) * binormal[k])
                                for k in range(3)))
    # Going along the tube, then around it, faces inwards: the columns come first.
    triangles = grid_triangles(around, along, True, True, lambda j, i: i * around + j)
    check_closed_outwards("trefoil.off", points, triangles)
    return ("OFF\n%d %d 0\n" % (len(points), len(triangles)) + "".join(point_line(p, 6) + "\n" for p in points) +
            "".join("3 %d %d %d\n" % t for t in triangles))


SAMPLES = {
    "terrain.pnt": terrain,
    "scattered.pnt": scattered,
    "pyramid.mdl": pyramid,
    "torus.mdl": torus,
    "icosahedron-vrml1.wrl": icosahedron,
    "vase-vrml2.wrl": vase,
    "survey.las": survey_las,
    "scan.ply": scan_ply,
    "trefoil.off": trefoil_off,
}


def main():
    if len(sys.argv) > 2:
        raise SystemExit("usage: make-samples.py [DIR]")
    folder = sys.argv[1] if len(sys.argv) == 2 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(folder, exist_ok=True)
    for name, make in SAMPLES.items():
        content = make()
        with open(os.path.join(folder, name), "wb") as out:
            out.write(content if isinstance(content, bytes) else content.encode("ascii"))


if __name__ == "__main__":
    main()
