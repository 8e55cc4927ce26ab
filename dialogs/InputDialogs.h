// The two modal dialogs that ask for one number: the filter tolerance
// (Settings) and the uniform grid size of the 3D tessellation. Each shows its
// member when it opens and, on OK, keeps it only when it passes validation.
#pragma once

#include <QDialog>
#include <cstdint>

class QLineEdit;

namespace pavio {

class CSettingsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSettingsDlg(double tolerance, QWidget* parent = nullptr);
    double tolerance() const { return m_tolerance; }
    void accept() override;

private:
    double m_tolerance;
    QLineEdit* m_edit;
};

class CGridSizeDlg : public QDialog {
    Q_OBJECT
public:
    explicit CGridSizeDlg(std::int32_t size, QWidget* parent = nullptr);
    std::int32_t size() const { return m_size; }
    void accept() override;

private:
    std::int32_t m_size;
    QLineEdit* m_edit;
};

}  // namespace pavio
