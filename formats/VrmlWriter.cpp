/*
 * Writes a triangle mesh as VRML 2.0 text in one pass: a fixed head, then the lists of points,
 * colours, triangles and colour indices, then a fixed tail. WriteVrml puts the parts out in
 * exactly this order, because each literal closes the brackets of the list before it and opens the
 * next. The Format functions build one line each in a caller's buffer and return the position just
 * past it. WriteItemLines passes them to the text writer together with the room a line may need.
 */
#include "formats/VrmlWriter.h"

#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "formats/StoredCoordinate.h"
#include "textio/FloatText.h"
#include "textio/Numbers.h"

namespace pavio {
namespace {

// Ends inside the open "point [" list, so point lines must follow directly. ReadVrml needs the
// first ten characters to tell the version and finds "point [" only when it stands alone on its
// line.
constexpr std::string_view kHead =
    "#VRML V2.0 utf8\n"
    "#PAVIO - Pavio: mesh di triangoli da insiemi di punti 3D con la tessellazione di Delaunay 2D e 3D,\n"
    "#        la ricostruzione di superfici HRBF e la visualizzazione OpenGL interattiva\n"
    "\n"
    "Viewpoint {\n"
    "        position 0 0 3\n"
    "        orientation 0 0 1 0\n"
    "        fieldOfView 0\n"
    "}\n"
    "DirectionalLight {\n"
    "        intensity 0.2\n"
    "        ambientIntensity 0.2\n"
    "        color 0.9 0.9 0.9\n"
    "        direction 0 -1 -1\n"
    "}\n"
    "Group {\n"
    "children Group{\n"
    "children [\n"
    "Transform {\n"
    "children Shape {\n"
    "appearance Appearance {\n"
    "material Material {\n"
    "ambientIntensity 1\n"
    "diffuseColor 0.9 0.9 0.9\n"
    "specularColor 0 0 0\n"
    "emissiveColor 0 0 0\n"
    "shininess 0\n"
    "transparency 0\n"
    "}\n"
    "}\n"
    "geometry IndexedFaceSet {\n"
    "coord Coordinate {\n"
    "point [\n";

// The leading "]" closes the colorIndex list.
constexpr std::string_view kTail =
    "]\n"
    "colorPerVertex TRUE\n"
    "ccw TRUE\n"
    "solid TRUE\n"
    "creaseAngle 8\n"
    "}\n"
    "}\n"
    "translation 0 0 0\n"
    "center 0 0 0\n"
    "scale 1 1 1\n"
    "}\n"
    "]\n"
    "}\n"
    "}\n";

// Room for the longest line: nine blanks, three of the longest "%f" texts
// (a float of 39 digits, sign and decimals: 47 characters), blanks, ",\n".
constexpr std::size_t kMaxLine = 224;
// The same with a shift added back to each coordinate.
constexpr std::size_t kMaxShiftedLine = 9 + 3 * (textio::kMaxShiftedFloat + 7) + 4;

char* FormatPointLine(const ModelPoint& pt, char* p) {
    std::memcpy(p, "         ", 9);
    p = textio::FormatFixed6(pt.x, p + 9);
    *p++ = ' ';
    p = textio::FormatFixed6(pt.y, p);
    *p++ = ' ';
    p = textio::FormatFixed6(pt.z, p);
    *p++ = ',';
    *p++ = '\n';
    return p;
}

// With the shift added back: the digits that read back to the stored float, at least six decimals.
char* FormatShiftedPointLine(const ModelPoint& pt, const Shift& shift, char* p) {
    std::memcpy(p, "         ", 9);
    p = textio::FormatShiftedFixed6(pt.x, shift[0], p + 9);
    *p++ = ' ';
    p = textio::FormatShiftedFixed6(pt.y, shift[1], p);
    *p++ = ' ';
    p = textio::FormatShiftedFixed6(pt.z, shift[2], p);
    *p++ = ',';
    *p++ = '\n';
    return p;
}

// Vertices 0, 1, 2 give "0, 1, 2, -1," after eight blanks. Each comma must touch the number before
// it, since ScanFaceLine stops at a blank there.
char* FormatIndexLine(const ModelTriangle& t, char* p) {
    std::memcpy(p, "        ", 8);
    // Twelve characters hold any 32-bit index, sign included, so the error code needs no check.
    p = std::to_chars(p + 8, p + 20, t.vertexA).ptr;
    *p++ = ',';
    *p++ = ' ';
    p = std::to_chars(p, p + 12, t.vertexB).ptr;
    *p++ = ',';
    *p++ = ' ';
    p = std::to_chars(p, p + 12, t.vertexC).ptr;
    // The -1 ends the face; six bytes leave out the literal's terminating null.
    std::memcpy(p, ", -1,\n", 6);
    return p + 6;
}

// Writes one line per item; `progress` (nullable) gets position i after line i.
template <typename Item, typename FormatLine>
void WriteItemLines(textio::AtomicTextWriter& out, std::span<const Item> items, FormatLine formatLine,
                    parallel::Progress* progress, std::size_t maxLine = kMaxLine) {
    // The formatters do not check for room, so maxLine must cover the longest line formatLine can
    // produce.
    textio::WriteLines(
        out, items.size(), maxLine, [&](std::size_t i, char* p) { return formatLine(items[i], p); }, progress);
}

}  // namespace

void WriteVrml(textio::AtomicTextWriter& out, std::span<const ModelPoint> points, bool filtered,
               std::span<const ModelTriangle> triangles, MeshProgress progress, const Shift& shift) {
    out.Put(kHead);
    if (progress.points) progress.points->Range(static_cast<std::int64_t>(points.size()));
    if (IsZeroShift(shift)) {
        WriteItemLines(out, points, FormatPointLine, progress.points);
    } else {
        WriteItemLines(
            out, points, [&shift](const ModelPoint& pt, char* p) { return FormatShiftedPointLine(pt, shift, p); },
            progress.points, kMaxShiftedLine);
    }
    out.Put("]\n}\ncolor Color {\ncolor [\n");
    const std::string_view colour = filtered ? "    1.0 1.0 1.0,\n" : "    0.9 0.9 0.9,\n";
    // One colour line per point, put out in blocks: 10000 points take 4096, 4096 and 1808 lines,
    // and no points leave the list empty.
    std::string block;
    for (int i = 0; i < 4096; ++i) block += colour;
    for (std::size_t left = points.size(); left > 0;) {
        const std::size_t lines = std::min<std::size_t>(left, 4096);
        out.Put(std::string_view(block).substr(0, lines * colour.size()));
        left -= lines;
    }
    out.Put("]\n}\ncoordIndex [\n");
    WriteItemLines(out, triangles, FormatIndexLine, progress.triangles);
    out.Put("]\ncolorIndex [\n");
    // The same triangles again, so each corner takes the colour at its point's index; no progress
    // is passed, as these positions were already reported.
    WriteItemLines(out, triangles, FormatIndexLine, nullptr);
    out.Put(kTail);
}

}  // namespace pavio
