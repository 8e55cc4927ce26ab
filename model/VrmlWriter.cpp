/*
 * Writes a triangle mesh as one VRML 2.0 scene: a fixed head, the points, a colour for each point,
 * the triangle indexes twice and a fixed tail. The strings put between the lists close one node
 * and open the next, so the order of the Put calls is the syntax of the scene. Points and
 * triangles pass through WriteLines, where several slots format chunks into buffers of their own
 * and the calling thread then writes these in slot order, which keeps the output sequential.
 */
#include "model/VrmlWriter.h"

#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model/Parallel.h"
#include "model/WaitDialogs.h"

namespace pavio {
namespace {

// Ends inside the open point list, with Coordinate, IndexedFaceSet, Shape, Transform and two
// Groups still open around it. The #VRML line must stay first, since readers know the format by
// it.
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

// Closes colorIndex, then what kHead left open, innermost first. A node added to one string needs
// its bracket in the other.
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
constexpr std::size_t kChunk = 16384;  // lines formatted by one thread at a time

// Returns the position just past the line, where the next one starts. No terminating zero is
// written; lengths come from pointer differences.
char* FormatPointLine(const ModelPoint& pt, char* p) {
    std::memcpy(p, "         ", 9);
    p = FormatFixed6(pt.x, p + 9);
    *p++ = ' ';
    p = FormatFixed6(pt.y, p);
    *p++ = ' ';
    p = FormatFixed6(pt.z, p);
    *p++ = ',';
    *p++ = '\n';
    return p;
}

char* FormatIndexLine(const ModelTriangle& t, char* p) {
    std::memcpy(p, "        ", 8);
    // Twelve characters hold any 32-bit value: the longest, -2147483648, takes 11.
    p = std::to_chars(p + 8, p + 20, t.vertexA).ptr;
    *p++ = ',';
    *p++ = ' ';
    p = std::to_chars(p, p + 12, t.vertexB).ptr;
    *p++ = ',';
    *p++ = ' ';
    p = std::to_chars(p, p + 12, t.vertexC).ptr;
    // The -1 ends the face, so vertices 0, 1 and 2 give "0, 1, 2, -1,". The terminating zero is
    // not copied.
    std::memcpy(p, ", -1,\n", 6);
    return p + 6;
}

// Formats the lines of `items` a few chunks at a time, in parallel, and
// writes them in order; moves `bar` to i after line i when there is a dialog.
template <typename Item, typename FormatLine>
void WriteLines(AtomicTextWriter& out, std::span<const Item> items, FormatLine formatLine, WaitDialog* dialog,
                int bar) {
    const std::size_t n = items.size();
    const std::size_t slots = ParallelSlots(n, kChunk);
    std::vector<std::unique_ptr<char[]>> buffers(slots);
    // About 3.5 MiB a slot (16384 * 224 bytes), reused in each round, so memory does not grow with
    // the list.
    for (auto& buffer : buffers) buffer = std::make_unique_for_overwrite<char[]>(kChunk * kMaxLine);
    std::vector<std::size_t> lengths(slots);
    // With 40000 items and 2 slots, the first round takes 0 to 32767; in the second, slot 0 takes
    // 32768 to 39999 and slot 1 an empty range.
    for (std::size_t group = 0; group < n; group += slots * kChunk) {
        RunSlots(slots, [&](std::size_t slot) {
            const std::size_t begin = std::min(n, group + slot * kChunk);
            const std::size_t end = std::min(n, begin + kChunk);
            char* p = buffers[slot].get();
            for (std::size_t i = begin; i < end; ++i) p = formatLine(items[i], p);
            // An empty range stores 0 here, which keeps the slot's text of the round before from
            // being written again.
            lengths[slot] = static_cast<std::size_t>(p - buffers[slot].get());
        });
        for (std::size_t slot = 0; slot < slots; ++slot) {
            out.Put(std::string_view(buffers[slot].get(), lengths[slot]));
            if (!dialog) continue;
            const std::size_t begin = std::min(n, group + slot * kChunk);
            const std::size_t end = std::min(n, begin + kChunk);
            for (std::size_t i = begin; i < end; ++i) dialog->SetPos(bar, static_cast<std::int64_t>(i));
        }
    }
}

}  // namespace

void WriteVrml(AtomicTextWriter& out, std::span<const ModelPoint> points, bool filtered,
               std::span<const ModelTriangle> triangles, WaitDialog* dialog) {
    out.Put(kHead);
    if (dialog) dialog->SetRange(wait::kModelPointsBar, static_cast<std::int64_t>(points.size()));
    WriteLines(out, points, FormatPointLine, dialog, wait::kModelPointsBar);
    out.Put("]\n}\ncolor Color {\ncolor [\n");
    const std::string_view colour = filtered ? "    1.0 1.0 1.0,\n" : "    0.9 0.9 0.9,\n";
    std::string block;
    for (int i = 0; i < 4096; ++i) block += colour;
    for (std::size_t left = points.size(); left > 0;) {
        const std::size_t lines = std::min<std::size_t>(left, 4096);
        // 10000 points are written as blocks of 4096, 4096 and 1808 lines.
        out.Put(std::string_view(block).substr(0, lines * colour.size()));
        left -= lines;
    }
    out.Put("]\n}\ncoordIndex [\n");
    WriteLines(out, triangles, FormatIndexLine, dialog, wait::kModelTrianglesBar);
    out.Put("]\ncolorIndex [\n");
    // Colours stand in the order of the points, so the same indexes pick them. Without a dialog
    // the triangle bar does not run a second time.
    WriteLines(out, triangles, FormatIndexLine, nullptr, 0);
    out.Put(kTail);
}

}  // namespace pavio
