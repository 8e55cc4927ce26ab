// The HRBF settings dialog (150): sigma max and the number of layers, the grid
// counts and finest spacing computed from them, the receptive-field strategy,
// the error threshold and the sampling step. Opens with the defaults every time.
#pragma once

#include <QDialog>

#include "hrbf/HrbfParameters.h"

class QButtonGroup;
class QLineEdit;
class QPushButton;

namespace pavio {

class CHrbfSettingsDlg : public QDialog {
    Q_OBJECT
public:
    // `params` receives the values when the dialog is closed with OK and is left
    // alone otherwise; `bounds` is the box of the loaded points.
    CHrbfSettingsDlg(hrbf::HrbfParameters& params, const hrbf::HrbfBounds& bounds, QWidget* parent = nullptr);

    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    hrbf::HrbfFieldTexts Texts() const;
    void ShowValues();
    QLineEdit* FieldEdit(hrbf::HrbfField field) const;
    // Leaving "sigma max" or "Numero Strati": read, recount, show. False when a field was refused.
    bool Recount();

    hrbf::HrbfParameters& m_result;
    hrbf::HrbfBounds m_bounds;
    hrbf::HrbfParameters m_values;
    bool m_busy = false;            // inside a recount or OK, whose message boxes move the focus
    bool m_recountPending = false;  // focus left for OK or Cancel: OK recounts first, Cancel does not
    QLineEdit* m_sigmaMax;
    QLineEdit* m_layerCount;
    QLineEdit* m_gaussiansX;
    QLineEdit* m_gaussiansY;
    QLineEdit* m_dxcMin;
    QLineEdit* m_errorThreshold;
    QLineEdit* m_samplingStep;
    QButtonGroup* m_selectionMode;
    QButtonGroup* m_fieldStrategy;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

}  // namespace pavio
