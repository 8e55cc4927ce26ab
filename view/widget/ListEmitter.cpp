/*
 * Sends points and triangles with one normal per face to the current OpenGL context, vertex by
 * vertex.
 */
#include "view/widget/ListEmitter.h"

#include <GL/gl.h>

namespace pavio {

void EmitPointsTogether(std::span<const Vec3f> points) {
    if (points.empty()) return;
    glBegin(GL_POINTS);
    for (const Vec3f& p : points) glVertex3fv(p.data());
    glEnd();
}

// Ignores f.edges: the edge flag current at the call covers all three sides.
void EmitFacesSeparately(std::span<const SceneFace> faces) {
    for (const SceneFace& f : faces) {
        glBegin(GL_TRIANGLES);
        glNormal3d(f.normal[0], f.normal[1], f.normal[2]);
        glVertex3fv(f.a.data());
        glVertex3fv(f.b.data());
        glVertex3fv(f.c.data());
        glEnd();
    }
}

void EmitFacesTogether(std::span<const SceneFace> faces) {
    if (faces.empty()) return;
    // Edge flags change only where they differ from the previous vertex's.
    bool flag = true;
    auto edge = [&flag](bool on) {
        if (on != flag) glEdgeFlag(on ? GL_TRUE : GL_FALSE);
        flag = on;
    };
    // Matches the tracked flag's starting value, whatever earlier drawing left set.
    glEdgeFlag(GL_TRUE);
    glBegin(GL_TRIANGLES);
    for (const SceneFace& f : faces) {
        glNormal3d(f.normal[0], f.normal[1], f.normal[2]);
        // Each flag governs the side starting at its vertex: edges 5 hides only b to c in line
        // mode.
        edge(f.edges & 1);
        glVertex3fv(f.a.data());
        edge(f.edges & 2);
        glVertex3fv(f.b.data());
        edge(f.edges & 4);
        glVertex3fv(f.c.data());
    }
    glEnd();
    // The last vertex may leave the flag off, which would hide sides drawn later.
    glEdgeFlag(GL_TRUE);
}

}  // namespace pavio
