#pragma once

#include "shell/KX_ControlHost.h"

#include <QObject>

#include <optional>

// The laser position bar (toolbar 271): X, Y and Z of the engraver's head as the active plate
// view last read it, in millimetres or inches, and the lens. It edits nothing of the head itself:
// the typed values are read by the move commands (GetX, GetY, GetZ).
class KX_LaserPositionBar : public QObject, public KX_ControlHost {
    Q_OBJECT
public:
    enum Id : int32_t {
        XLabel = 181,
        XEdit = 182,
        XUnit = 183,
        YLabel = 184,
        YEdit = 185,
        YUnit = 186,
        ZLabel = 187,
        ZEdit = 188,
        ZUnit = 189,
        LensCombo = 190,
    };

    explicit KX_LaserPositionBar(KX_BarContext context) : m_context(std::move(context)) {}

    void SetupControls(QToolBar* bar);
    // Display unit <-> micrometres, rounded to 3 (inch) or 2 (mm) decimals, ties to even.
    static double ToUnit(double value, bool toMicrometres, bool inch);
    // The typed values in micrometres; a field left as it shows the head gives the head's own
    // place, not the rounded text. None when a field's whole text is not a number the field
    // takes (a head position has no sign): the field then shows its last value again.
    std::optional<double> GetX() { return FieldUm(XEdit); }
    std::optional<double> GetY() { return FieldUm(YEdit); }
    std::optional<double> GetZ();
    // The lens list: " " + focal length in inches "%.1f" + " " + the inch unit, then the current
    // lens selected.
    void FillLensCombo();
    void SelectCurrentLens();
    // The choice of the lens list (CBN_SELENDOK).
    void LensSelected();
    int GetLensIndex() const { return m_lensIndex; }
    // Enables X and Y while connected, Z while connected with protocol type 4.
    void UpdateEnabling();

protected:
    void OnControlChanged(KX_ControlDescriptor&) override {}
    void UpdateControl(KX_ControlDescriptor& descriptor) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Positions show with this many decimals of the unit.
    static constexpr int kShownDecimals = 2;

    // The head's place on the field's axis as the active plate view last read it (micrometres);
    // none without a view.
    std::optional<double> HeadUm(int32_t id) const;
    // The text a field shows for a place.
    ZD_String ShownText(double um) const;
    std::optional<double> FieldUm(int32_t id);

    KX_BarContext m_context;
    int32_t m_lensIndex = 0;
};
