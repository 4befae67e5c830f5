#pragma once

#include "foundationui/QLLangIniDialog.h"
#include "sheets/KX_MarkerPosModel.h"

class QLabel;
class QLineEdit;

// The position dialog (template 184, "MarkerPosition") for a marker's place and for head moves:
// X and Y with their unit labels, OK and Cancel. Values are given and taken in millimetres and
// shown in the display unit. OK with a value that is not a number or lies off the usable plate
// shows the framework's message and keeps the dialog open with that field's text selected.
// It sits with the settings sheets, whose number checks it shares; the plate document reaches it
// through the job environment that the application installs.
class KX_MarkerPosDlg : public QLLangIniDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 184;
    static constexpr int kXId = 1114;
    static constexpr int kYId = 1115;
    static constexpr int kXUnitId = 1125;
    static constexpr int kYUnitId = 1126;
    static constexpr int kOkId = 1;
    static constexpr int kCancelId = 2;
    static constexpr int kStaticId = -1;
    static constexpr int kEditWidth = 90;

    // `inch`: [UserSetup] CurrentUnit is inch; the usable plate size in millimetres.
    KX_MarkerPosDlg(bool inch, double usableWidthMm, double usableHeightMm,
                    QWidget* parent = nullptr);

    void SetX(double mm) { m_model.SetX(mm); }
    void SetY(double mm) { m_model.SetY(mm); }
    double GetX() const { return m_model.GetX(); }
    double GetY() const { return m_model.GetY(); }

    // Translates, sets the unit labels and shows the values.
    bool OnInitDialog() override;

    QLineEdit& GetEdit(KX_MarkerPosModel::Field field) const;

protected:
    void accept() override;

private:
    KX_MarkerPosModel m_model;
    QLineEdit* m_x = nullptr;
    QLineEdit* m_y = nullptr;
    QLabel* m_xUnit = nullptr;
    QLabel* m_yUnit = nullptr;
};
