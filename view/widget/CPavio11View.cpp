#include "view/widget/CPavio11View.h"

#include <GL/gl.h>

namespace pavio {

CPavio11View::CPavio11View(ModelStore& store, ViewState& state, QWidget* parent)
    : QOpenGLWidget(parent), m_store(store), m_state(state) {}

void CPavio11View::OnInitialUpdate() {
    m_drawMode = DrawMode::Polygons;
    m_store.modelChanged = true;
    m_store.lightOn = false;
    update();
}

void CPavio11View::OnViewPoints() { m_drawMode = DrawMode::Points; update(); }
void CPavio11View::OnViewPolygons() { m_drawMode = DrawMode::Polygons; update(); }
void CPavio11View::OnViewPolygonsFilled() { m_drawMode = DrawMode::Filled; update(); }
void CPavio11View::OnViewAxis() { m_state.showAxis = !m_state.showAxis; update(); }

void CPavio11View::initializeGL() { glClearColor(0, 0, 0, 0); }
void CPavio11View::paintGL() { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }

}  // namespace pavio
