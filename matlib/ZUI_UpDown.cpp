/*
 * Builds the two-arrow up-down control: each arrow auto-repeats while held and emits deltaPos +1
 * or -1, and a resize stacks the buttons in halves.
 */
#include "matlib/ZUI_UpDown.h"

#include <QToolButton>

ZUI_UpDown::ZUI_UpDown(QWidget* parent)
    : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this)) {
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {m_up, m_down}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
    }
    connect(m_up, &QToolButton::clicked, this, [this] { emit deltaPos(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { emit deltaPos(-1); });
}

void ZUI_UpDown::resizeEvent(QResizeEvent*) {
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    // The lower button takes height() - half, so an odd height loses no pixel: 21 gives 10 and 11.
    m_down->setGeometry(0, half, width(), height() - half);
}
