#include "shell/KX_PlateOutlineView.h"

#include "jobs/CPlatteDoc.h"

#include <QPainter>

namespace {

constexpr int kMargin = 12;

} // namespace

KX_PlateOutlineView::KX_PlateOutlineView(CPlatteDoc& document, QWidget* parent) : QWidget(parent) {
    setObjectName("plateView");
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(128, 128, 128));
    setPalette(p);
    document.AddView(this);
}

CPlatteDoc* KX_PlateOutlineView::GetPlatteDoc() const {
    return static_cast<CPlatteDoc*>(GetDocument());
}

void KX_PlateOutlineView::OnUpdate(platform::CView*, long, platform::CObject*) {
    update();
}

QRect KX_PlateOutlineView::PlateRect() const {
    CPlatteDoc* doc = GetPlatteDoc();
    if (!doc)
        return {};
    double w = doc->GetPlatte().GetWidthUm();
    double h = doc->GetPlatte().GetHeightUm();
    int availableW = width() - 2 * kMargin;
    int availableH = height() - 2 * kMargin;
    if (w <= 0 || h <= 0 || availableW <= 0 || availableH <= 0)
        return {};
    double scale = std::min(availableW / w, availableH / h);
    return QRect(kMargin, kMargin, std::max(1, int(w * scale)), std::max(1, int(h * scale)));
}

void KX_PlateOutlineView::paintEvent(QPaintEvent*) {
    QRect plate = PlateRect();
    if (plate.isEmpty())
        return;
    QPainter painter(this);
    painter.fillRect(plate.translated(3, 3), QColor(90, 90, 90));
    painter.fillRect(plate, Qt::white);
    painter.setPen(Qt::black);
    painter.drawRect(plate.adjusted(0, 0, -1, -1));
}
