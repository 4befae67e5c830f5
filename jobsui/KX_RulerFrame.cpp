/*
 * Lays out a two-by-two grid with no margins or spacing: an empty corner square, the top ruler,
 * the left ruler and the plate view. It hands the view to both rulers and makes each ruler the
 * other's partner, so a line dragged out of one ruler lands in the other's model.
 */
#include "jobsui/KX_RulerFrame.h"

#include "jobsui/CPlatteView.h"

#include <QGridLayout>

KX_RulerFrame::KX_RulerFrame(CPlatteDoc& doc, QWidget* parent) : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    m_top = new KX_RulerBar(true, this);
    m_left = new KX_RulerBar(false, this);
    m_view = new CPlatteView(doc, this);
    m_top->setObjectName(QString::number(KX_RulerBar::kTopTemplate));
    m_left->setObjectName(QString::number(KX_RulerBar::kLeftTemplate));
    auto* corner = new QWidget(this);
    corner->setFixedSize(KX_RulerBar::kThickness, KX_RulerBar::kThickness);
    corner->setAutoFillBackground(true);
    grid->addWidget(corner, 0, 0);
    grid->addWidget(m_top, 0, 1);
    grid->addWidget(m_left, 1, 0);
    grid->addWidget(m_view, 1, 1);
    m_top->SetView(m_view);
    m_left->SetView(m_view);
    m_top->SetPartner(m_left);
    m_left->SetPartner(m_top);
    m_view->SetFrame(this);
}

// Both rulers share one scale. Setting it does not repaint them; InvalidateRulers does that.
void KX_RulerFrame::SetRulerScale(int32_t scale) {
    m_top->GetModel().SetScale(scale);
    m_left->GetModel().SetScale(scale);
}

// A scroll moves the offset of only the ruler along that axis, then repaints that ruler.
void KX_RulerFrame::SetHorizontalScroll(int position) {
    m_top->GetModel().SetScrollPosition(position);
    m_top->update();
}

void KX_RulerFrame::SetVerticalScroll(int position) {
    m_left->GetModel().SetScrollPosition(position);
    m_left->update();
}

void KX_RulerFrame::InvalidateRulers() {
    m_top->update();
    m_left->update();
}
