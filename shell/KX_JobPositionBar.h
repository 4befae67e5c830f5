#pragma once

#include "shell/KX_ControlHost.h"

#include <QObject>

// The job position bar (toolbar 230): X and Y of the one selected job in millimetres or inches,
// as its top-left corner or its centre; a typed value moves the job unless it would collide.
// It fills the frame's bar; the bar owns the controls.
class KX_JobPositionBar : public QObject, public KX_ControlHost {
    Q_OBJECT
public:
    enum Id : int32_t {
        XLabel = 171,
        XEdit = 165,
        XUnit = 167,
        YLabel = 170,
        YEdit = 164,
        YUnit = 166
    };
    enum Reference : int32_t { None = 0, TopLeft = 1, Centre = 2 };

    explicit KX_JobPositionBar(KX_BarContext context) : m_context(std::move(context)) {}

    void SetupControls(QToolBar* bar);
    void SetReferenceMode(int32_t mode) { m_reference = mode; }
    int32_t GetReferenceMode() const { return m_reference; }
    // The display value of the job (fromJob) or the micrometres of the typed field (a field left
    // as it shows the job gives the job's own place); 0 unless exactly one job of the active
    // plate is selected and a plate view is active.
    double GetValue(int32_t controlId, bool fromJob);
    void UpdateUnitLabels();
    void EnableFields(bool on);

protected:
    void OnControlChanged(KX_ControlDescriptor& descriptor) override;
    void UpdateControl(KX_ControlDescriptor& descriptor) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Positions show with this many decimals of the unit.
    static constexpr int kShownDecimals = 2;

    QString UnitText() const;
    // The text a field shows for the selected job's place.
    ZD_String ShownText(int32_t controlId);

    KX_BarContext m_context;
    int32_t m_reference = None;
};
