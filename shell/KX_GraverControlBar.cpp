/*
 * Builds the engraver control bar's static controls on a toolbar and draws its lamps.
 * SetupControls first registers every control with its id, picture and size, then creates them
 * all, and only then sets lamp pictures and texts, because those need the created widgets. Lamp
 * pictures are painted at run time as filled circles rather than loaded. The number of the shown
 * picture is stored on the lamp widget as a property, so that GetLampImage can read back what
 * SetLampImage last set.
 */
#include "shell/KX_GraverControlBar.h"

#include "platform/CodePage.h"

#include <QLabel>
#include <QPainter>
#include <QToolBar>

#include <algorithm>

namespace {
constexpr int kLampSize = 18;
// Property under which a lamp keeps its picture number. A lamp that never got a picture reads back
// as 0, since an unset property converts to 0.
const char* kLampProperty = "lampImage";
} // namespace

void KX_GraverControlBar::SetupControls(QToolBar* bar) {
    // The owner is recorded even when it is null; in that case no control is added or created.
    SetOwner(bar);
    if (bar == nullptr) {
        return;
    }
    AddControl(Lamp1, Static, kLampImage, 7, {36, 30});
    AddControl(Lamp2, Static, kLampImage, 8, {36, 30});
    AddControl(ReadyLabel, Static, 0, 10, {50, 30});
    AddControl(ExhaustLamp, Static, kLampImage, 11, {32, 30});
    AddControl(FilterLabel, Static, 0, 12, {50, 30});
    AddControl(FilterLamp, Static, kLampImage, 13, {32, 30});
    AddControl(InfoLabel, Static, 0, 15, {90, 30});
    AddControl(InfoText, Static, 0, 16, {150, 30});
    CreateControls();
    // The indicator lamps start dark and the exhaust and filter lamps start grey, until the status
    // timer switches them.
    SetLampImage(Lamp1, Dark);
    SetLampImage(Lamp2, Dark);
    SetLampImage(ExhaustLamp, Alarm);
    SetLampImage(FilterLamp, Alarm);
    // The texts stand beside their lamps on one line (the bar's height centres them).
    const std::pair<int32_t, const char*> labels[] = {
        {ReadyLabel, "S_Ready"}, {FilterLabel, "S_Filter"}, {InfoLabel, "G_Information"}};
    for (const auto& [id, key] : labels) {
        if (auto* label = qobject_cast<QLabel*>(GetControl(id))) {
            label->setText(platform::ToQString(m_context.Text("Dialog-Status", key)) + ": ");
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // A longer translation widens its place rather than being cut.
            label->setFixedWidth(std::max(label->width(), label->sizeHint().width()));
        }
    }
    if (auto* info = qobject_cast<QLabel*>(GetControl(InfoText))) {
        info->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    // A lamp's colour alone does not say what it means: grey is the exhaust switched off (as it
    // is while the engraver waits), or a full filter.
    const std::pair<int32_t, const char*> tips[] = {{ExhaustLamp, "S_Ready_Tip"},
                                                    {FilterLamp, "S_Filter_Tip"}};
    for (const auto& [id, key] : tips) {
        if (QWidget* lamp = GetControl(id)) {
            lamp->setToolTip(platform::ToQString(m_context.Text("Dialog-Status", key)));
        }
    }
}

QPixmap KX_GraverControlBar::LoadLampImage(int resource) {
    QColor fill;
    switch (resource) {
    case Alarm:
        fill = QColor(160, 160, 160);
        break;
    case Fine:
        fill = QColor(0, 200, 0);
        break;
    case Lit:
        fill = QColor(220, 0, 0);
        break;
    case Dark:
        fill = QColor(60, 60, 60);
        break;
    // Any other number yields a null pixmap, which SetLampImage turns into false.
    default:
        return {};
    }
    QPixmap lamp(kLampSize, kLampSize);
    lamp.fill(Qt::transparent);
    QPainter p(&lamp);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(fill);
    // The circle is inset by 1.5 pixels, spanning 1.5 to 16.5 in the 18-pixel square, so the
    // 1-pixel black outline is not clipped at the edges.
    p.drawEllipse(QRectF(1.5, 1.5, kLampSize - 3, kLampSize - 3));
    return lamp;
}

bool KX_GraverControlBar::SetLampImage(int32_t controlId, int resource) {
    auto* lamp = qobject_cast<QLabel*>(GetControl(controlId));
    const QPixmap image = LoadLampImage(resource);
    // Nothing changes on failure. The property is written only after the pixmap is set, so it
    // always matches the picture actually shown.
    if (lamp == nullptr || image.isNull()) {
        return false;
    }
    lamp->setPixmap(image);
    lamp->setProperty(kLampProperty, resource);
    return true;
}

int KX_GraverControlBar::GetLampImage(int32_t controlId) const {
    const QWidget* lamp = GetControl(controlId);
    return lamp != nullptr ? lamp->property(kLampProperty).toInt() : 0;
}

QString KX_GraverControlBar::GetInformation() const {
    const auto* info = qobject_cast<const QLabel*>(GetControl(InfoText));
    return info ? info->text() : QString();
}

void KX_GraverControlBar::SetInformation(const QString& text) {
    if (auto* info = qobject_cast<QLabel*>(GetControl(InfoText))) {
        info->setText(text);
        // A narrow window cuts a long message at the bar's end; the tip shows all of it.
        info->setToolTip(text.trimmed());
    }
}
