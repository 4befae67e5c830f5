#pragma once

#include "foundationui/KX_ShownNumber.h"

#include <QDialog>

class QLabel;
class QLineEdit;

// The snap line dialog (template 232): the position of one line in millimetres or inches, with
// OK, Delete and a Cancel button that also applies the typed position; Escape changes nothing.
// A position outside 0..limit keeps the dialog open.
class KX_SnapLineDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 232;
    static constexpr int kEditId = 1180;
    static constexpr int kOkId = 1183;
    static constexpr int kCancelId = 1184;
    static constexpr int kDeleteId = 1097;
    static constexpr int kUnitId = 1185;

    // limit: the usable plate width (top ruler) or height in the dialog's unit.
    KX_SnapLineDlg(double limit, bool inch, bool horizontal, QWidget* parent = nullptr);

    void SetPosition(double value);
    double GetPosition() const { return m_position; }
    bool IsDelete() const { return m_delete; }
    bool IsHorizontal() const { return m_horizontal; }
    QLineEdit& GetEdit() { return *m_edit; }
    QLabel& GetUnitLabel() { return *m_unit; }

    // The typed text as a position; false (and the dialog stays) when outside 0..limit.
    bool TakePosition();
    // The field still shows the position as SetPosition gave it: the line keeps its place to
    // the micrometre rather than taking the three decimals shown.
    bool IsLeftAsShown() const;

private:
    void Finish(bool remove);

    double m_limit;
    bool m_horizontal;
    double m_position = 0;
    KX_ShownNumber m_shown;
    bool m_delete = false;
    QLineEdit* m_edit = nullptr;
    QLabel* m_unit = nullptr;
};
