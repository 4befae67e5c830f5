#pragma once

#include "foundationui/KX_ShownNumber.h"
#include "foundationui/QLLangIniDialog.h"
#include "jobs/KX_PlateSetupValues.h"
#include "jobs/KX_PlateSizeCheck.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QCheckBox;
class KX_OrientationPreview;

// The plate setup (template 130, "PlatteSetup"): material, height and width, orientation,
// engraving direction, two plates and stamp orientation, with a sketch of the plate as set.
// Sizes are shown in the display unit and checked against the usable plate size on every change;
// the caller sets the values (millimetres) before showing the dialog and reads them after OK.
// The material list holds names only: the catalogue may read its materials again while the
// dialog is open. No selection gives no material (an empty name).
class KX_PlatteSetupDlg : public QLLangIniDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 130;
    enum ControlId : int {
        IdHeight = 1000,
        IdWidth = 1001,
        IdPortrait = 1003,
        IdLandscape = 1004,
        IdGraveAlongY = 1005,
        IdGraveAlongX = 1006,
        IdUse2Plates = 1007,
        IdStampTurned = 1008,
        IdStampUpright = 1010,
        IdMaterial = 1046,
        IdLandscapePicture = 1073,
        IdPortraitPicture = 1074,
        IdStampTurnedPicture = 1075,
        IdStampUprightPicture = 1076,
        IdHeightUnit = 1127,
        IdWidthUnit = 1128,
        IdStatic = -1,
    };

    // What the dialog needs of the settings and the catalogue.
    struct Setup {
        double usableWidth = 0;             // millimetres
        double usableHeight = 0;            // millimetres
        int32_t currentUnit = 0;            // 0 millimetres, 1 inch
        std::vector<std::string> materials; // names, in the catalogue's order
        // A plate on the rotary fixture: its height, the circumference, is the most its height
        // may have (millimetres); none for a flat plate.
        std::optional<double> rotaryHeight;
    };

    explicit KX_PlatteSetupDlg(Setup setup, QWidget* parent = nullptr);

    // Before the dialog shows: the plate's values in millimetres.
    void SetValues(const KX_PlateSetupValues& values) { m_values = values; }
    // While open: display unit; after OK: millimetres and the chosen material.
    const KX_PlateSetupValues& GetValues() const { return m_values; }
    float GetHeightMM() const { return m_check.ToMm(m_values.height); }
    float GetWidthMM() const { return m_check.ToMm(m_values.width); }
    double GetUsableWidth() const { return m_setup.usableWidth; }
    double GetUsableHeight() const { return m_setup.usableHeight; }
    // The most the plate's height may have: the circumference on the fixture, else the usable
    // height (millimetres).
    double GetHeightLimit() const { return m_setup.rotaryHeight.value_or(m_setup.usableHeight); }

    bool OnInitDialog() override;
    void accept() override;

private:
    void OnChanged();
    void ReadValues();
    void ShowValues();
    void FillMaterials();
    // Whether the edit holds a number in the range; otherwise says so and focuses the edit.
    bool TakeSize(QLineEdit* edit, const KX_PlateSizeCheck::Range& range);
    bool Refuse(QLineEdit* edit, const std::string& message);

    Setup m_setup;
    KX_PlateSizeCheck m_check;
    KX_PlateSetupValues m_values;
    // The sizes (millimetres) as the dialog showed them when it opened.
    KX_ShownNumber m_shownHeight;
    KX_ShownNumber m_shownWidth;
    bool m_showing = false;
    QLineEdit* m_height = nullptr;
    QLineEdit* m_width = nullptr;
    QLabel* m_heightUnit = nullptr;
    QLabel* m_widthUnit = nullptr;
    QRadioButton* m_portrait = nullptr;
    QRadioButton* m_landscape = nullptr;
    QRadioButton* m_alongY = nullptr;
    QRadioButton* m_alongX = nullptr;
    QCheckBox* m_use2Plates = nullptr;
    QRadioButton* m_stampTurned = nullptr;
    QRadioButton* m_stampUpright = nullptr;
    QComboBox* m_material = nullptr;
    KX_OrientationPreview* m_preview = nullptr;
};
