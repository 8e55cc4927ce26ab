#include "model/VrmlWriter.h"

#include "model/WaitDialogs.h"

namespace pavio {
namespace {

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

void PutIndexLine(AtomicTextWriter& out, const ModelTriangle& t) {
    out.Put("        ");
    out.PutInt(t.vertexA);
    out.Put(", ");
    out.PutInt(t.vertexB);
    out.Put(", ");
    out.PutInt(t.vertexC);
    out.Put(", -1,\n");
}

}  // namespace

void WriteVrml(AtomicTextWriter& out, std::span<const ModelPoint> points, bool filtered,
               std::span<const ModelTriangle> triangles, WaitDialog* dialog) {
    out.Put(kHead);
    if (dialog) dialog->SetRange(wait::kModelPointsBar, static_cast<std::int64_t>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) {
        const ModelPoint& p = points[i];
        out.Put("         ");
        out.PutFixed6(p.x);
        out.Put(' ');
        out.PutFixed6(p.y);
        out.Put(' ');
        out.PutFixed6(p.z);
        out.Put(",\n");
        if (dialog) dialog->SetPos(wait::kModelPointsBar, static_cast<std::int64_t>(i));
    }
    out.Put("]\n}\ncolor Color {\ncolor [\n");
    const std::string_view colour = filtered ? "    1.0 1.0 1.0,\n" : "    0.9 0.9 0.9,\n";
    for (std::size_t i = 0; i < points.size(); ++i) out.Put(colour);
    out.Put("]\n}\ncoordIndex [\n");
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        PutIndexLine(out, triangles[i]);
        if (dialog) dialog->SetPos(wait::kModelTrianglesBar, static_cast<std::int64_t>(i));
    }
    out.Put("]\ncolorIndex [\n");
    for (const ModelTriangle& t : triangles) PutIndexLine(out, t);
    out.Put(kTail);
}

}  // namespace pavio
