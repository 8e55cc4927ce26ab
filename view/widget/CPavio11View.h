// The OpenGL view of the document (placeholder until the viewer lands: it
// only clears to black). Its public members are what the main frame and the
// command table use.
#pragma once

#include <QOpenGLWidget>
#include <string>

#include "model/ModelStore.h"
#include "view/ViewState.h"

namespace pavio {

class CPavio11View : public QOpenGLWidget {
    Q_OBJECT
public:
    CPavio11View(ModelStore& store, ViewState& state, QWidget* parent = nullptr);

    // After start-up, New and Open: drawing mode, camera and light back to their start values.
    void OnInitialUpdate();

    void OnViewPoints();
    void OnViewPolygons();
    void OnViewPolygonsFilled();
    void OnViewAxis();

    DrawMode drawMode() const { return m_drawMode; }
    const std::string& errorText() const { return m_errorText; }

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    ModelStore& m_store;
    ViewState& m_state;
    DrawMode m_drawMode = DrawMode::Polygons;
    std::string m_errorText = "No Error";
};

}  // namespace pavio
