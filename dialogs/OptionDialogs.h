// The option dialogs of the 2D and 3D tessellations: radio groups and check
// boxes copied into plain option structs on OK, with no further validation.
#pragma once

#include <QDialog>

#include "model/DialogData.h"

class QButtonGroup;
class QCheckBox;
class QPushButton;

namespace pavio {

class CTess2DOptionsDlg : public QDialog {
    Q_OBJECT
public:
    // While HRBF drives the 2D tessellation the filter and Cancel are not offered.
    CTess2DOptionsDlg(const Tess2DOptions& options, bool hrbfRunning, QWidget* parent = nullptr);
    const Tess2DOptions& options() const { return m_options; }
    void accept() override;
    void reject() override;

private:
    Tess2DOptions m_options;
    QButtonGroup* m_method;
    QButtonGroup* m_strategy;
    QCheckBox* m_filter;
    QPushButton* m_cancel;
};

class CTess3DOptionsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CTess3DOptionsDlg(const Tess3DOptions& options, QWidget* parent = nullptr);
    const Tess3DOptions& options() const { return m_options; }
    void accept() override;

private:
    Tess3DOptions m_options;
    QCheckBox* m_delaunayCheck;
    QCheckBox* m_tetraCheck;
    QCheckBox* m_gridScale;
    QCheckBox* m_filter;
};

}  // namespace pavio
