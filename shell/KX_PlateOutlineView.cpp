/*
 * Draws a plate window. The constructor registers the widget as a view of its document, and each
 * document update repaints it. PlateRect fits the plate's micrometre size into the widget inside a
 * margin, keeping its proportions. JobRect maps a job's rectangle with the same scale, and
 * paintEvent uses both to draw the plate, its shadow and each job's place and name.
 */
#include "shell/KX_PlateOutlineView.h"

#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "platform/CodePage.h"

#include <QPainter>

namespace {

// Pixels kept free on every side of the plate.
constexpr int kMargin = 12;

} // namespace

KX_PlateOutlineView::KX_PlateOutlineView(CPlatteDoc& document, QWidget* parent) : QWidget(parent) {
    setObjectName("plateView");
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(128, 128, 128));
    setPalette(p);
    // From here on, the document's updates reach OnUpdate.
    document.AddView(this);
}

CPlatteDoc* KX_PlateOutlineView::GetPlatteDoc() const {
    // A null document stays null here, and PlateRect and JobRect turn that into an empty
    // rectangle.
    return static_cast<CPlatteDoc*>(GetDocument());
}

void KX_PlateOutlineView::OnUpdate(platform::CView*, long, platform::CObject*) {
    // Sender and hint are ignored: any update repaints the whole view.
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
    // The smaller ratio makes the whole plate fit: a 300000 × 200000 µm plate in a 424 × 424
    // widget has 400 × 400 available, ratios 0.00133 and 0.002, so it is drawn 400 × 266 px.
    double scale = std::min(availableW / w, availableH / h);
    // Sizes are truncated but kept at least one pixel; the plate sits at the top-left margin, not
    // centred.
    return QRect(kMargin, kMargin, std::max(1, int(w * scale)), std::max(1, int(h * scale)));
}

void KX_PlateOutlineView::paintEvent(QPaintEvent*) {
    QRect plate = PlateRect();
    // Without a document or room, only the palette's grey background shows.
    if (plate.isEmpty())
        return;
    QPainter painter(this);
    // A shadow 3 px down and right, then the white plate over it.
    painter.fillRect(plate.translated(3, 3), QColor(90, 90, 90));
    painter.fillRect(plate, Qt::white);
    painter.setPen(Qt::black);
    // Shrunk by one so the outline stays inside the rectangle.
    painter.drawRect(plate.adjusted(0, 0, -1, -1));
    // The placed jobs: their rectangles, named.
    const KX_JobArray& jobs = GetPlatteDoc()->GetJobs();
    for (int i = 0; i < jobs.GetSize(); ++i) {
        QRect place = JobRect(i);
        if (place.isEmpty())
            continue;
        const KX_Job* job = jobs.GetAt(i);
        painter.fillRect(place, job->IsSelected() ? QColor(200, 220, 255) : QColor(235, 235, 235));
        painter.setPen(QColor(0, 0, 160));
        painter.drawRect(place.adjusted(0, 0, -1, -1));
        // Names are drawn only where the place is at least one text line high.
        if (place.height() < painter.fontMetrics().height())
            continue;
        painter.drawText(place.adjusted(2, 1, -2, -1),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         platform::ToQString(job->GetName()));
    }
}

QRect KX_PlateOutlineView::JobRect(int index) const {
    CPlatteDoc* doc = GetPlatteDoc();
    QRect plate = PlateRect();
    if (!doc || plate.isEmpty() || index < 0 || index >= doc->GetJobs().GetSize())
        return {};
    // The plate's pixel width over its micrometre width is PlateRect's scale, up to the truncation
    // of the width.
    double scale = double(plate.width()) / doc->GetPlatte().GetWidthUm();
    KX_JobRect r;
    doc->GetJobs().GetAt(index)->GetRect(r);
    // Job coordinates count from the plate's top-left corner, truncated, with sizes of at least
    // one pixel.
    return QRect(plate.left() + int(r.left * scale), plate.top() + int(r.top * scale),
                 std::max(1, int(r.Width() * scale)), std::max(1, int(r.Height() * scale)));
}
