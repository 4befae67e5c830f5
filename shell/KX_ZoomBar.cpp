/*
 * Builds the zoom bar's single drop-down list, fills it with the active plate's zoom and fixed
 * steps, and writes a chosen entry back to the plate. SetupControls must run first:
 * FillPercentCombo and ZoomSelected find the list by kComboId and do nothing without it. m_percent
 * carries the last zoom between filling and choosing.
 */
#include "shell/KX_ZoomBar.h"

#include "jobs/CPlatteDoc.h"
#include "jobs/KX_PlateHint.h"

#include <QComboBox>
#include <QToolBar>

#include <algorithm>

void KX_ZoomBar::SetupControls(QToolBar* bar) {
    SetOwner(bar);
    if (bar == nullptr) {
        return;
    }
    AddControl(kComboId, Combo, kDropDownList, 0, {60, 100});
    CreateControls();
    if (auto* combo = qobject_cast<QComboBox*>(GetControl(kComboId))) {
        connect(combo, &QComboBox::activated, this, [this] { ZoomSelected(); });
    }
}

void KX_ZoomBar::FillPercentCombo() {
    auto* combo = qobject_cast<QComboBox*>(GetControl(kComboId));
    if (combo == nullptr) {
        return;
    }
    const QSignalBlocker quiet(combo);
    combo->clear();
    if (const CPlatteDoc* doc = m_context.Doc()) {
        m_percent = doc->GetZoom();
    }
    if (m_percent > 0) {
        combo->addItem(QString("%1 %").arg(m_percent));
        combo->setCurrentIndex(0);
    } else {
        combo->setCurrentIndex(-1);
    }
    for (int v = 50; v <= 400; v += 25) {
        // From 200 on only multiples of 50 pass: 225 gives 225 % 50 == 25 and is skipped, while
        // 250 is kept.
        if (v < 200 || v % 50 == 0) {
            combo->addItem(QString("%1 %").arg(v));
        }
    }
    if (m_percent <= 0) {
        combo->setCurrentIndex(-1);
    }
    // Wide enough for "400 %" with the arrow: the shown value must not be cut.
    combo->setFixedWidth(std::max(combo->width(), combo->sizeHint().width()));
}

void KX_ZoomBar::ZoomSelected() {
    auto* combo = qobject_cast<QComboBox*>(GetControl(kComboId));
    if (combo == nullptr || combo->count() == 0) {
        return;
    }
    QString text = combo->currentText();
    // An empty text, with no current item, takes the first entry instead.
    if (text.isEmpty()) {
        combo->setCurrentIndex(0);
        text = combo->itemText(0);
    }
    // The number before the space: "150 %" gives 150.
    m_percent = text.section(' ', 0, 0).toInt();
    if (CPlatteDoc* doc = m_context.Doc()) {
        doc->SetZoom(m_percent);
        doc->UpdateAllViews(nullptr, KX_PlateHint::Zoom, nullptr);
    }
}
