#pragma once

#include "shell/KX_ControlHost.h"

#include <QObject>

// The zoom bar (toolbar 242): the zoom of the active plate in a drop-down list; a chosen value
// becomes the plate's zoom and its views follow (hint KX_PlateHint::Zoom).
class KX_ZoomBar : public QObject, public KX_ControlHost {
    Q_OBJECT
public:
    static constexpr int32_t kComboId = 169;

    explicit KX_ZoomBar(KX_BarContext context) : m_context(std::move(context)) {}

    void SetupControls(QToolBar* bar);
    // The active plate's zoom first (when above 0), then 50 to 175 by 25 and 200 to 400 by 50.
    void FillPercentCombo();
    void SetZoomPercent(int32_t percent) { m_percent = percent; }
    int32_t GetZoomPercent() const { return m_percent; }
    // The choice of the list (CBN_SELENDOK).
    void ZoomSelected();

protected:
    void OnControlChanged(KX_ControlDescriptor&) override {}
    void UpdateControl(KX_ControlDescriptor&) override {}

private:
    KX_BarContext m_context;
    int32_t m_percent = 0;
};
