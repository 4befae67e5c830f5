#pragma once

#include "shell/KX_ControlHost.h"

#include <QObject>
#include <QPixmap>

// The engraver control bar (toolbar 259): two indicator lamps, the exhaust-ready and filter
// lamps with their labels and the information text. It shows the engraver's state and edits
// nothing; the status timer switches the lamps.
class KX_GraverControlBar : public QObject, public KX_ControlHost {
    Q_OBJECT
public:
    enum Id : int32_t {
        Lamp1 = 174,
        Lamp2 = 175,
        ReadyLabel = 173,
        ExhaustLamp = 176,
        FilterLabel = 172,
        FilterLamp = 177,
        InfoLabel = 179,
        InfoText = 1056,
    };
    // The lamp pictures: alarm (grey: a full filter, the exhaust not ready), fine, an indicator
    // lit and dark.
    enum Image : int { Alarm = 130, Fine = 131, Lit = 189, Dark = 190 };

    explicit KX_GraverControlBar(KX_BarContext context) : m_context(std::move(context)) {}

    void SetupControls(QToolBar* bar);
    // The picture of a lamp resource; a null pixmap for another number.
    static QPixmap LoadLampImage(int resource);
    // Shows a picture on a lamp; false when the bar has no such lamp.
    bool SetLampImage(int32_t controlId, int resource);
    int GetLampImage(int32_t controlId) const;
    void SetInformation(const QString& text);
    QString GetInformation() const;

protected:
    void OnControlChanged(KX_ControlDescriptor&) override {}
    void UpdateControl(KX_ControlDescriptor&) override {}

private:
    KX_BarContext m_context;
};
