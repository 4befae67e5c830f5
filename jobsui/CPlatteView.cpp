/*
 * A scroll-area view that draws one plate document's jobs and lets the user select, drag, zoom and
 * print them. The KX_ScaledDC m_dc maps plate units to scroll-content pixels by the document's
 * zoom; the scroll position then turns content pixels into viewport pixels, and repaints go
 * through Invalidate in content coordinates. The view fits its scale to the widget only when the
 * window is really seen; otherwise it keeps the zoom, and a zero-delay timer fits it later. A
 * periodic timer tracks the laser head, mouse handlers drive rubber-band selection, zooming and
 * dragging through drag frames, and printing tiles the plate over pages at true size.
 */
#include "jobsui/CPlatteView.h"

#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_PlateHint.h"
#include "jobs/KX_PlateSelection.h"
#include "jobs/KX_RulerModel.h"
#include "jobsui/KX_PlatePainter.h"
#include "jobsui/KX_PlateViewEnvironment.h"
#include "jobsui/KX_RulerFrame.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Every use reads the environment afresh through Current(); the view caches no reference.
const KX_PlateViewEnvironment& Env() {
    return KX_PlateViewEnvironment::Current();
}

// QRect(a, b) with b left of or above a has a negative size; normalized swaps the corners, so a
// drag in any direction gives a valid rectangle.
QRect Normalised(const QPoint& a, const QPoint& b) {
    return QRect(a, b).normalized();
}

} // namespace

CPlatteView::CPlatteView(CPlatteDoc& doc, QWidget* parent)
    : QAbstractScrollArea(parent), m_doc(doc) {
    // Paired with RemoveView in the destructor.
    m_doc.AddView(this);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // Mouse tracking lets mouseMoveEvent run without a pressed button, and that sets the zoom or
    // default cursor as the pointer moves.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    // The plate size is 0 by 0 until OnInitialUpdate calls ResetScale.
    m_dc.Init(GetPixelsPerMetre(), 0, 0, m_doc.GetZoom());
}

CPlatteView::~CPlatteView() {
    if (GetDocument() != nullptr) {
        m_doc.RemoveView(this);
    }
}

// A set m_pixelsPerMetre wins. Otherwise the screen's pixel width is divided by its physical
// width: 1920 pixels over 527 mm give 1920 * 1000 / 527 = 3643. A screen that reports under 1 mm
// falls back to the logical DPI, 96 / 0.0254 = 3779. No screen at all gives 0, which FitZoom
// treats as unknown.
int32_t CPlatteView::GetPixelsPerMetre() const {
    if (m_pixelsPerMetre > 0) {
        return m_pixelsPerMetre;
    }
    const QScreen* s = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (s == nullptr) {
        return 0;
    }
    const double mm = s->physicalSize().width();
    if (mm >= 1.0) {
        return static_cast<int32_t>(s->geometry().width() * 1000 / static_cast<int>(mm));
    }
    return static_cast<int32_t>(s->logicalDotsPerInchX() / 0.0254);
}

QPoint CPlatteView::GetScrollPosition() const {
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void CPlatteView::ScrollTo(const QPoint& pixels) {
    horizontalScrollBar()->setValue(pixels.x());
    verticalScrollBar()->setValue(pixels.y());
}

// Viewport point plus scroll offset gives the content pixel, which m_dc converts to plate units.
KX_COORD CPlatteView::ToPlate(const QPoint& viewportPoint) const {
    return m_dc.PointToPlate(viewportPoint + GetScrollPosition());
}

// True over the viewport or the view itself, or over no widget of this application while still
// inside the visible viewport.
bool CPlatteView::IsOverView(const QPoint& global) const {
    const QWidget* w = QApplication::widgetAt(global);
    return w == viewport() || w == this ||
           (isVisible() && viewport()->rect().contains(viewport()->mapFromGlobal(global)) &&
            w == nullptr);
}

void CPlatteView::OnInitialUpdate() {
    ResetScale(false);
    // This timer drives OnTimer every kTimerMs milliseconds through timerEvent.
    m_timer.start(kTimerMs, this);
    // A window that has not shown yet (the first plate, made before the main window shows) fits
    // the plate once more to the size it first shows at. A window that shows already was fit to
    // what it shows, and keeps that zoom when it is later restored behind another window, tiled
    // or minimised.
    m_fitOnResize = !isVisible();
}

// With waitUntilSeen false the plate fits at once, as OnInitialUpdate needs. With true, as a
// rescale hint passes it, the fit waits while the window is not seen.
void CPlatteView::ResetScale(bool waitUntilSeen) {
    const KX_Platte& plate = m_doc.GetPlatte();
    // A plate on the rotary fixture is as high as its workpiece's circumference.
    // Any other plate shows the usable area, and all of a plate that is larger (one opened from
    // a file that was saved on the fixture), so that every job can be scrolled to.
    const int32_t widthUm = m_doc.IsRotaryPlate()
                                ? plate.GetWidthUm()
                                : std::max(Env().GetUsableWidthUm(), plate.GetWidthUm());
    const int32_t heightUm = m_doc.IsRotaryPlate()
                                 ? plate.GetHeightUm()
                                 : std::max(Env().GetUsableHeightUm(), plate.GetHeightUm());
    // Fit to a size nobody sees (a window behind a maximised one keeps its own, smaller size; a
    // window not yet shown has none), and the plate would show at that zoom once the window
    // comes forward: it keeps its zoom and fits when it shows.
    if (!waitUntilSeen || IsSeen()) {
        RecalcScale(widthUm, heightUm);
    } else {
        ScaleKeepingZoom(widthUm, heightUm);
        // The fit then happens in timerEvent, after the next resize or show.
        m_fitOnResize = true;
    }
}

// Re-initialises the mapping with the new plate size but the document's current zoom, so only the
// scroll range, rulers and drawing change.
void CPlatteView::ScaleKeepingZoom(int32_t widthUm, int32_t heightUm) {
    m_dc.Init(GetPixelsPerMetre(), widthUm, heightUm, m_doc.GetZoom());
    UpdateScrollRange();
    ApplyScaleToRulers();
    InvalidateAll();
}

// Seen means visible, in no minimised sub-window, and under no visible maximised sub-window of the
// same MDI area. Outside any MDI sub-window or area, visibility alone decides.
bool CPlatteView::IsSeen() const {
    if (!isVisible())
        return false;
    const QMdiSubWindow* window = nullptr;
    for (const QWidget* w = parentWidget(); w != nullptr && window == nullptr;
         w = w->parentWidget())
        window = qobject_cast<const QMdiSubWindow*>(w);
    if (window == nullptr)
        return true;
    if (window->isMinimized())
        return false;
    const QMdiArea* area = window->mdiArea();
    if (area == nullptr)
        return true;
    // A window missing from the list gives indexOf -1. The loop then starts at 0, and its i > 0
    // test ends it at once, so the window counts as seen.
    const QList<QMdiSubWindow*> windows = area->subWindowList(QMdiArea::StackingOrder);
    // Above it in the stacking order, a maximised window covers it.
    for (qsizetype i = windows.indexOf(const_cast<QMdiSubWindow*>(window)) + 1;
         i > 0 && i < windows.size(); ++i)
        if (windows[i]->isVisible() && windows[i]->isMaximized())
            return false;
    return true;
}

// The zoom is 100 times the ratio of the widget's width to the plate width, both in whole
// millimetres. At 3779 pixels per metre, an 800-pixel widget is 800000 / 3779 = 211 mm, and a 600
// mm plate gives 211 * 100 / 600 = 35. Each integer division truncates.
int32_t CPlatteView::FitZoom(int32_t plateWidthUm) const {
    const int64_t ppm = GetPixelsPerMetre();
    const int64_t plateMm = plateWidthUm / 1000;
    // A screen without a size or a plate under a millimetre keeps the zoom.
    if (ppm < 1000 || plateMm <= 0) {
        // Under 1000 pixels per metre includes the 0 of an unknown screen.
        return m_doc.GetZoom();
    }
    // The frame's client width beside the ruler, whether or not scroll bars show, in whole
    // millimetres of the screen (pixels per metre, so that 3.78 pixels per millimetre fit).
    const int64_t clientMm = int64_t{width()} * 1000 / ppm;
    return static_cast<int32_t>(clientMm * 100 / plateMm);
}

void CPlatteView::RecalcScale(int32_t widthUm, int32_t heightUm) {
    // The clamp keeps a widget narrower than a hundredth of the plate from giving zoom 0, and a
    // very wide one from passing kMaxZoom.
    const int32_t zoom = std::clamp(FitZoom(widthUm), int32_t{1}, KX_ScaledDC::kMaxZoom);
    // The document holds the zoom, so SetZoom must come before Init, which reads it back.
    m_doc.SetZoom(zoom);
    Env().ShowZoom(m_doc);
    m_dc.Init(GetPixelsPerMetre(), widthUm, heightUm, m_doc.GetZoom());
    UpdateScrollRange();
    ApplyScaleToRulers();
    InvalidateAll();
}

// Scales the current zoom by how many times the requested size fits into the viewport's plate
// extent, taking the tighter axis. At zoom 50, a viewport spanning 200000 by 150000 units and a
// request of 100000 by 100000 give factors 2 and 1.5, so zoom 75. Non-positive sizes keep the
// zoom.
int32_t CPlatteView::ZoomForSize(int32_t widthUm, int32_t heightUm) const {
    const int32_t z = m_doc.GetZoom();
    if (widthUm <= 0 || heightUm <= 0) {
        return z;
    }
    const float fx = static_cast<float>(m_dc.ToPlate(viewport()->width())) / widthUm;
    const float fy = static_cast<float>(m_dc.ToPlate(viewport()->height())) / heightUm;
    return static_cast<int32_t>(static_cast<float>(z) * std::min(fx, fy));
}

void CPlatteView::ZoomTo(int32_t widthUm, int32_t heightUm) {
    const int32_t zoom = std::min(ZoomForSize(widthUm, heightUm), KX_ScaledDC::kMaxZoom);
    // A factor small enough to truncate the zoom to 0 leaves the zoom unchanged.
    if (zoom <= 0) {
        return;
    }
    Env().ApplyZoom(m_doc, zoom);
}

// Recovers the plate extent from the content size times the scale divisor, then re-initialises
// with the document's new zoom: 3000 content pixels at a divisor of 200 give 600000 units.
void CPlatteView::Rezoom() {
    const KX_COORD plate = m_dc.GetPlateSize();
    const QSize total = m_dc.GetTotalSize();
    const int32_t divisor = m_dc.GetScale();
    (void)plate;
    m_dc.Init(GetPixelsPerMetre(), total.width() * divisor, total.height() * divisor,
              m_doc.GetZoom());
    UpdateScrollRange();
    ApplyScaleToRulers();
}

// The range ends where the last page shows the content's end: 3000 content pixels in an 800-pixel
// viewport scroll from 0 to 2200, and content smaller than the viewport gives a range of 0. Arrow
// steps move a tenth of the page, at least one pixel.
void CPlatteView::UpdateScrollRange() {
    const QSize total = m_dc.GetTotalSize();
    const QSize page = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, total.width() - page.width()));
    verticalScrollBar()->setRange(0, std::max(0, total.height() - page.height()));
    horizontalScrollBar()->setPageStep(page.width());
    verticalScrollBar()->setPageStep(page.height());
    horizontalScrollBar()->setSingleStep(std::max(1, page.width() / 10));
    verticalScrollBar()->setSingleStep(std::max(1, page.height() / 10));
}

// Without a ruler frame nothing happens. Otherwise the rulers get the current divisor and scroll
// offsets, so their marks line up with the plate.
void CPlatteView::ApplyScaleToRulers() {
    if (m_frame == nullptr) {
        return;
    }
    m_frame->SetRulerScale(m_dc.GetScale());
    m_frame->SetHorizontalScroll(GetScrollPosition().x());
    m_frame->SetVerticalScroll(GetScrollPosition().y());
}

void CPlatteView::InvalidateRulers() {
    if (m_frame != nullptr) {
        m_frame->InvalidateRulers();
    }
}

// Takes a rectangle in content pixels, moves it to viewport coordinates and clips it to the
// viewport. Only a non-empty remainder is recorded in m_pending and repainted.
void CPlatteView::Invalidate(const QRect& platePixels) {
    const QRect r = platePixels.translated(-GetScrollPosition()).intersected(viewport()->rect());
    if (!r.isEmpty()) {
        m_pending += r;
        viewport()->update(r);
    }
}

// Unlike Invalidate, this also repaints the rulers.
void CPlatteView::InvalidateAll() {
    m_pending += viewport()->rect();
    viewport()->update();
    InvalidateRulers();
}

void CPlatteView::OnUpdate(platform::CView* sender, long hint, platform::CObject* hintObject) {
    (void)sender;
    // The hint decides between a rescale, a rezoom or neither. A rescale refits only if the window
    // is seen. A rezoom cancels any pending fit, so the next resize does not overwrite the chosen
    // zoom.
    const KX_PlateHint::Effect effect = KX_PlateHint::Of(hint, hintObject, m_dc);
    if (effect.rescale) {
        ResetScale(true);
    } else if (effect.rezoom) {
        m_fitOnResize = false;
        Rezoom();
    }
    if (effect.everything) {
        InvalidateAll();
        return;
    }
    Invalidate(effect.area);
    if (effect.rulers) {
        InvalidateRulers();
    }
}

void CPlatteView::SetLabelMode(int mode) {
    // Any mode other than ShowNumber is taken as ShowName.
    m_labelMode = mode == ShowNumber ? ShowNumber : ShowName;
    Env().ShowQueueNumbers(m_labelMode == ShowNumber);
    InvalidateAll();
}

// Old and new line each repaint with a one-pixel margin, so no trace stays at their edges.
void CPlatteView::SetTrackingLine(const QRect& line) {
    if (!m_trackingLine.isEmpty()) {
        Invalidate(m_trackingLine.adjusted(-1, -1, 1, 1));
    }
    m_trackingLine = line;
    if (!line.isEmpty()) {
        Invalidate(line.adjusted(-1, -1, 1, 1));
    }
}

void CPlatteView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The scroll bars' page size follows the viewport's new size.
    UpdateScrollRange();
    if (m_fitOnResize) {
        // Started with zero delay, the fit timer runs once pending events are handled, and
        // timerEvent stops it. A burst of resizes therefore leads to one fit.
        m_fitTimer.start(0, this);
    }
}

void CPlatteView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    // A window that was sized while hidden gets no resize when it shows.
    if (m_fitOnResize)
        m_fitTimer.start(0, this);
}

// The deltas are ignored: the whole viewport repaints at the new scroll position instead of
// shifting pixels, and the rulers follow the scroll bars.
void CPlatteView::scrollContentsBy(int dx, int dy) {
    (void)dx;
    (void)dy;
    if (m_frame != nullptr) {
        m_frame->SetHorizontalScroll(GetScrollPosition().x());
        m_frame->SetVerticalScroll(GetScrollPosition().y());
    }
    m_pending += viewport()->rect();
    viewport()->update();
}

// Drawing happens in content coordinates. The clip is moved by the scroll offset and the painter
// translated back, so content pixel p lands at viewport pixel p - scroll.
void CPlatteView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QPoint scroll = GetScrollPosition();
    const QRect clip = event->rect().translated(scroll);
    // Outside the plate's scroll range the window's own colour shows.
    painter.fillRect(event->rect(), palette().color(QPalette::Base));
    painter.translate(-scroll);

    KX_RulerModel* top = m_frame != nullptr ? &m_frame->GetTopRuler().GetModel() : nullptr;
    KX_RulerModel* left = m_frame != nullptr ? &m_frame->GetLeftRuler().GetModel() : nullptr;
    // The snap width is given in plate units: snap pixels times the divisor.
    const float snapWidth = static_cast<float>(KX_RulerModel::kSnapWidthPixels * m_dc.GetScale());
    // Both rulers are set together, so checking one is enough.
    if (top != nullptr) {
        top->SetSnapWidth(snapWidth);
        left->SetSnapWidth(snapWidth);
    }
    const KX_PlateViewEnvironment& env = Env();
    KX_PlateScene scene;
    scene.doc = &m_doc;
    scene.usable = {0, 0, env.GetUsableWidthUm(), env.GetUsableHeightUm()};
    scene.engraverType = env.GetEngraverType();
    scene.usesPlateOffsets = env.UsesPlateOffsets();
    scene.workingArea = env.GetWorkingAreaUm();
    // The fixture this plate burns on, whatever it is on for other plates.
    scene.rotary = m_doc.IsRotaryPlate();
    scene.honeycomb = env.UseHoneycombTable();
    scene.client = viewport()->rect().translated(scroll);
    // The head cross shows only with an open transport, no pending log and a cross that OnTimer
    // has set.
    scene.headShown =
        !env.IsLogPending() && env.IsTransportOpen() && !(m_headCross == KX_JobRect{});
    scene.head = m_head;
    scene.showNumber = m_labelMode == ShowNumber;
    scene.wysiwyg = env.IsWysiwyg();
    if (const QScreen* s = screen()) {
        scene.screen = s->geometry().size();
    }
    scene.topRuler = top;
    scene.leftRuler = left;
    scene.previews = &m_previews;
    KX_PlatePainter::Draw(painter, m_dc, scene, clip);
    m_dc.SetDC(nullptr);

    // Tracking rectangles drawn over the plate, where the old design drew XOR lines.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    if (!m_rubberRect.isEmpty()) {
        // m_rubberRect is in viewport coordinates, so it is moved by the scroll offset to cancel
        // the painter's translation. The -1 adjustments keep the outline inside the invalidated
        // rectangle.
        painter.drawRect(m_rubberRect.translated(scroll).adjusted(0, 0, -1, -1));
    }
    if (m_dragging && !m_lastDragRect.isEmpty()) {
        // m_lastDragRect and the frame rectangles come from RectToDevice and are already in
        // content coordinates.
        painter.drawRect(m_lastDragRect.adjusted(0, 0, -1, -1));
        for (const KX_DragFrame& frame : m_drag.GetFrames()) {
            if (!frame.LastRect.IsEmpty()) {
                painter.drawRect(m_dc.RectToDevice(frame.LastRect).adjusted(0, 0, -1, -1));
            }
        }
    }
    if (!m_trackingLine.isEmpty()) {
        painter.fillRect(m_trackingLine, QBrush(Qt::black, Qt::Dense4Pattern));
    }
    // Everything pending has been painted now.
    m_pending = QRegion();
    // Previews of jobs that left the plate go.
    m_previews.Prune([this](const KX_Job* job) {
        for (int i = 0; i < m_doc.GetJobs().GetSize(); ++i) {
            if (m_doc.GetJobs().GetAt(i) == job) {
                return true;
            }
        }
        return false;
    });
}

// The returned converter captures this, so it must not outlive the view. It maps plate coordinates
// to content pixels, the space in which marker hit tests run.
KX_MarkerArray::ToDrawing CPlatteView::MarkerDrawing() const {
    return [this](const KX_COORD& p) {
        const QPoint d = m_dc.PointToDevice(p);
        return KX_COORD{d.x(), d.y()};
    };
}

// Markers are tested in content pixels, not in plate units.
bool CPlatteView::HitMarker(const QPoint& viewportPoint) {
    const QPoint at = viewportPoint + GetScrollPosition();
    return m_doc.ToggleMarkerAt(KX_COORD{at.x(), at.y()}, MarkerDrawing());
}

void CPlatteView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    const bool ctrl = (event->modifiers() & Qt::ControlModifier) != 0;
    m_pressPoint = point;
    m_rubberRect = QRect();
    bool hit = false;
    // With the zoom tool, no marker or job is tested, so the press starts a rubber band unless
    // Ctrl is held.
    if (!Env().IsZoomTool()) {
        hit = HitMarker(point);
        if (!hit) {
            const KX_PlateSelection::Click click =
                KX_PlateSelection::SelectJobAtPoint(m_doc, ctrl, ToPlate(point), nullptr, hit);
            if (click == KX_PlateSelection::Click::Drag) {
                m_dragging = true;
            }
            // Drag frames are rebuilt from the jobs after every press that hits no marker, whether
            // or not a drag starts.
            m_drag.BuildDragFrames(m_doc.GetJobs());
            m_dragBounds = m_drag.GetDragBounds();
            Env().DeselectQueue();
        }
    }
    if (!hit && !ctrl && !m_dragging) {
        m_rubberBand = true;
    }
    m_lastDragRect = QRect();
}

// Records the cursor kind in m_cursor. A kind without its own shape restores the viewport's
// default cursor.
void CPlatteView::SetDragCursor(int cursor) {
    m_cursor = cursor;
    switch (cursor) {
    case kCursorQueue:
        viewport()->setCursor(Qt::DragMoveCursor);
        break;
    case kCursorNoDrop:
        viewport()->setCursor(Qt::ForbiddenCursor);
        break;
    case kCursorZoom:
        viewport()->setCursor(Qt::CrossCursor);
        break;
    default:
        viewport()->unsetCursor();
        break;
    }
}

void CPlatteView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (Env().IsZoomTool()) {
        SetDragCursor(kCursorZoom);
    } else if (!m_dragging) {
        SetDragCursor(0);
    }
    // The rubber band is in viewport coordinates. Its old and new outlines repaint with a
    // one-pixel margin, and nothing else of the move is handled.
    if (m_rubberBand && (event->buttons() & Qt::LeftButton) != 0) {
        const QRect r = Normalised(m_pressPoint, point);
        const QPoint scroll = GetScrollPosition();
        if (!m_rubberRect.isEmpty()) {
            Invalidate(m_rubberRect.translated(scroll).adjusted(-1, -1, 1, 1));
        }
        m_rubberRect = r;
        Invalidate(r.translated(scroll).adjusted(-1, -1, 1, 1));
        return;
    }
    if (!m_dragging) {
        return;
    }
    const int32_t divisor = m_dc.GetScale();
    KX_DragLimits limits;
    // The allowed area spans the viewport's size in plate units from the plate origin, with the
    // document's edge bands for the engraver type kept out.
    limits.Allowed = {0, 0, m_dc.ToPlate(viewport()->width()), m_dc.ToPlate(viewport()->height())};
    m_doc.KeepOutOfEdgeBands(limits.Allowed, Env().GetEngraverType());
    const QPoint global = event->globalPosition().toPoint();
    // Over the job queue, or outside the viewport, only the cursor changes, and the frames stay
    // where they were.
    if (Env().IsOverJobQueue(global)) {
        SetDragCursor(kCursorQueue);
        return;
    }
    if (!viewport()->rect().contains(point)) {
        SetDragCursor(kCursorNoDrop);
        return;
    }
    SetDragCursor(0);
    limits.PlateWidth = m_doc.GetPlatte().GetWidthUm();
    limits.PlateHeight = m_doc.GetPlatte().GetHeightUm();
    if (m_frame != nullptr) {
        limits.TopRuler = &m_frame->GetTopRuler().GetModel();
        limits.LeftRuler = &m_frame->GetLeftRuler().GetModel();
    }
    limits.Markers = &m_doc.GetMarkers();
    limits.MarkerTolerance = KX_RulerModel::kSnapWidthPixels * divisor;
    // The move is measured from the press point, not from the previous event, and scaled to plate
    // units: 10 pixels at a divisor of 50 give 500.
    const QPoint delta = point - m_pressPoint;
    const auto moved =
        m_drag.Move(m_doc.GetJobs(), delta.x() * divisor, delta.y() * divisor, limits);
    // An empty result leaves the display as it is.
    if (!moved) {
        return;
    }
    // The old tracking rectangles go, the new ones come.
    const QRect next = m_dc.RectToDevice(*moved).adjusted(-1, -1, 1, 1);
    // The old tracking rectangles repaint, then the new ones.
    if (!m_lastDragRect.isEmpty()) {
        Invalidate(m_lastDragRect.adjusted(-1, -1, 1, 1));
    }
    Invalidate(next.adjusted(-1, -1, 1, 1));
    m_lastDragRect = next;
}

void CPlatteView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    if (m_rubberBand) {
        // The rectangle is moved to content coordinates first, and each corner is then converted
        // to plate units on its own.
        const QRect device = Normalised(m_pressPoint, point).translated(GetScrollPosition());
        const KX_JobRect r{m_dc.ToPlate(device.left()), m_dc.ToPlate(device.top()),
                           m_dc.ToPlate(device.right()), m_dc.ToPlate(device.bottom())};
        // The zoom tool lasts for one drag: it is switched off whatever the rectangle's size.
        if (Env().IsZoomTool()) {
            Env().SetZoomTool(false);
            if (r.Width() > 0 && r.Height() > 0) {
                ZoomTo(r.Width(), r.Height());
                // After zooming, the view scrolls to where PointToDevice now maps the rectangle's
                // top left.
                ScrollTo(m_dc.PointToDevice({r.left, r.top}));
                ApplyScaleToRulers();
                m_doc.UpdateAllViews(nullptr, KX_PlateHint::Zoom, nullptr);
            }
        } else {
            // The press on the empty plate already deselected the others.
            m_doc.SelectJobsInRect(r);
        }
        m_rubberBand = false;
        if (!m_rubberRect.isEmpty()) {
            Invalidate(m_rubberRect.translated(GetScrollPosition()).adjusted(-1, -1, 1, 1));
        }
        m_rubberRect = QRect();
    }
    // Dragging ends before Drop, so the cursor resets even when Drop returns early.
    if (m_dragging) {
        if (!m_lastDragRect.isEmpty()) {
            Invalidate(m_lastDragRect.adjusted(-1, -1, 1, 1));
        }
        m_dragging = false;
        SetDragCursor(0);
        Drop(point, event->globalPosition().toPoint());
        m_lastDragRect = QRect();
    }
}

// A move under kDragThreshold pixels on both axes counts as a click and moves nothing.
void CPlatteView::Drop(const QPoint& point, const QPoint& global) {
    const QPoint moved = point - m_pressPoint;
    if (std::abs(moved.x()) < kDragThreshold && std::abs(moved.y()) < kDragThreshold) {
        return;
    }
    // Dropped on the job queue, the jobs go to RemoveJobs, and the frames are cleared.
    if (Env().IsOverJobQueue(global)) {
        Env().RemoveJobs(m_doc);
        m_drag.Clear();
        return;
    }
    // A drop outside the viewport discards the move.
    if (!viewport()->rect().contains(point)) {
        return;
    }
    for (const KX_DragFrame& frame : m_drag.GetFrames()) {
        // A frame whose rectangle is empty never got a position, and its job stays in place.
        if (frame.LastRect.IsEmpty()) {
            continue;
        }
        // Jobs are looked up again by file name and number; a frame whose job is gone is skipped.
        KX_Job* job = m_doc.FindJob(frame.FileName, frame.Number);
        if (job == nullptr) {
            continue;
        }
        KX_JobRect old;
        job->GetRect(old);
        // The old area repaints with a two-pixel margin; the Job hint then reports the moved job.
        Invalidate(m_dc.RectToDevice(old).adjusted(-2, -2, 2, 2));
        job->SetPosition({frame.LastRect.left, frame.LastRect.top});
        m_doc.UpdateAllViews(nullptr, KX_PlateHint::Job, job);
        m_doc.SetModifiedFlag();
    }
    // Rebuilt so that the next drag starts from the jobs' new positions.
    m_drag.BuildDragFrames(m_doc.GetJobs());
    m_dragBounds = m_drag.GetDragBounds();
}

void CPlatteView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint point = event->position().toPoint();
    const QPoint at = point + GetScrollPosition();
    // A marker under the pointer takes the double click before any job.
    if (m_doc.EditMarkerAt(KX_COORD{at.x(), at.y()}, MarkerDrawing())) {
        return;
    }
    const KX_COORD p = ToPlate(point);
    const KX_PlateViewEnvironment& env = Env();
    KX_Job* job = KX_PlateSelection::JobAt(m_doc, p);
    if (job != nullptr) {
        // A job whose data is open, and an inactive one, each get a message; only an active job
        // without open data opens its window.
        if (job->IsDataOpen()) {
            env.ShowMessage("INFOS", "I_DESIGN_IN_USE");
        } else if (!job->IsActive()) {
            env.ShowMessage("STRINGS", "S_NoDataFileFound");
        } else {
            env.OpenJobWindow(m_doc, *job);
        }
        return;
    }
    // On empty plate, only points inside the plate's size open the material dialog.
    if (p.x < m_doc.GetPlatte().GetWidthUm() && p.y < m_doc.GetPlatte().GetHeightUm()) {
        env.OpenMaterialDialog(m_doc);
    }
}

QString CPlatteView::ToolTipAt(const QPoint& viewportPoint) const {
    const KX_Job* job = KX_PlateSelection::JobAt(m_doc, ToPlate(viewportPoint));
    return job ? KX_JobPainter::Label(*job, m_labelMode == ShowNumber) : QString();
}

bool CPlatteView::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return QAbstractScrollArea::viewportEvent(event);
    // Tool tips are answered here and the event is consumed, so the scroll area shows none of its
    // own. Empty text hides any tip that is shown.
    auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = ToolTipAt(help->pos());
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), tip, viewport());
    return true;
}

void CPlatteView::contextMenuEvent(QContextMenuEvent* event) {
    OnContextMenu(event->globalPos());
}

void CPlatteView::OnContextMenu(const QPoint& global) {
    // A right click over the job queue clears the plate selection before the job menu shows.
    if (Env().IsOverJobQueue(global)) {
        KX_PlateSelection::DeselectAll(m_doc, nullptr);
        Env().ShowContextMenu(kJobMenu, global);
        return;
    }
    KX_Job* job = KX_PlateSelection::JobAt(m_doc, ToPlate(viewport()->mapFromGlobal(global)));
    if (job != nullptr) {
        const KX_JobArray& jobs = m_doc.GetJobs();
        // Other selected jobs are deselected and reported one by one, so the right-clicked job is
        // the only selection the menu acts on.
        for (int i = 0; i < jobs.GetSize(); ++i) {
            if (jobs.GetAt(i) != job && jobs.GetAt(i)->IsSelected()) {
                jobs.GetAt(i)->SetSelected(false);
                m_doc.UpdateAllViews(nullptr, KX_PlateHint::Job, jobs.GetAt(i));
            }
        }
        job->SetSelected(true);
        Invalidate(m_dc.RectToDevice([job] {
                           KX_JobRect r;
                           job->GetRect(r);
                           return r;
                       }())
                       .adjusted(-2, -2, 2, 2));
    }
    Env().ShowContextMenu(job != nullptr ? kJobMenu : kPlateMenu, global);
}

void CPlatteView::keyPressEvent(QKeyEvent* event) {
    // Backspace hands selected jobs to RemoveJobs and Delete to DeleteJobs; the arrows step the
    // selection; other keys go to the scroll area.
    switch (event->key()) {
    case Qt::Key_Backspace:
        if (m_doc.IsAnyJobSelected()) {
            Env().RemoveJobs(m_doc);
        }
        break;
    case Qt::Key_Left:
        m_doc.SelectPreviousJob(true, true);
        break;
    case Qt::Key_Right:
        m_doc.SelectNextJob(true, true);
        break;
    case Qt::Key_Delete:
        if (m_doc.IsAnyJobSelected()) {
            Env().DeleteJobs(m_doc);
        }
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        break;
    }
}

void CPlatteView::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_timer.timerId()) {
        OnTimer();
    } else if (event->timerId() == m_fitTimer.timerId()) {
        // Stopped at once, so each zero-delay start fires once.
        m_fitTimer.stop();
        // A window that is not seen keeps its fit pending for the next resize or show.
        if (m_fitOnResize && IsSeen()) {
            m_fitOnResize = false;
            // The plate size of the last scale: a rotary plate keeps its circumference.
            const KX_COORD plate = m_dc.GetPlateSize();
            RecalcScale(plate.x, plate.y);
        }
    }
}

// The cross reaches kCrossReach to each side. For a head within that reach of the int32 limits,
// building m_headCross would overflow.
bool CPlatteView::CanDrawHeadAt(const KX_COORD& head) {
    constexpr int32_t kLowest = std::numeric_limits<int32_t>::min() + kCrossReach;
    constexpr int32_t kHighest = std::numeric_limits<int32_t>::max() - kCrossReach;
    return head.x >= kLowest && head.x <= kHighest && head.y >= kLowest && head.y <= kHighest;
}

void CPlatteView::OnTimer() {
    const KX_PlateViewEnvironment& env = Env();
    KX_COORD head = m_head;
    double z = m_headZ;
    // When ReadHead fails, everything stays as it is.
    if (env.ReadHead(head, z)) {
        // A head the cross cannot be drawn around keeps the one shown.
        if (!CanDrawHeadAt(head)) {
            head = m_head;
            z = m_headZ;
        }
        if (!env.IsLogPending()) {
            // Z is compared in whole units, so fractional changes do not repaint. The old cross
            // area and the new one each repaint with a three-pixel margin.
            if (!(head == m_head) || std::trunc(z) != std::trunc(m_headZ)) {
                Invalidate(m_dc.RectToDevice(m_headCross).adjusted(-3, -3, 3, 3));
                m_headZ = z;
                m_head = head;
                m_headCross = {head.x - kCrossReach, head.y - kCrossReach, head.x + kCrossReach,
                               head.y + kCrossReach};
                Invalidate(m_dc.RectToDevice(m_headCross).adjusted(-3, -3, 3, 3));
                env.RefreshLaserPosition();
            }
        } else if (!(m_headCross == KX_JobRect{})) {
            // While a log is pending, the cross is removed once. Resetting m_headCross to empty
            // also hides it in paintEvent.
            Invalidate(m_dc.RectToDevice(m_headCross).adjusted(-3, -3, 3, 3));
            m_headCross = {};
        }
    }
    // The job position bar is the active plate's; a view of another plate leaves it alone.
    if (env.IsActiveDocument(m_doc)) {
        env.EnableJobPosition(!env.IsBusy() && m_doc.IsOneJobSelected());
    }
}

// Pages per axis round up, less a tiny slack against rounding error: 380 mm on 190 mm pages gives
// 2, and 381 mm gives 3. Non-positive page sizes leave the PrintPages defaults.
CPlatteView::PrintPages CPlatteView::CountPages(double plateWidthMm, double plateHeightMm,
                                                double pageWidthMm, double pageHeightMm) {
    PrintPages pages;
    // Whole pages for every part of the plate, however thin the last strip.
    constexpr double kSlack = 1e-9;
    if (pageWidthMm > 0 && pageHeightMm > 0) {
        pages.across =
            std::max(1, static_cast<int>(std::ceil(plateWidthMm / pageWidthMm - kSlack)));
        pages.down =
            std::max(1, static_cast<int>(std::ceil(plateHeightMm / pageHeightMm - kSlack)));
    }
    return pages;
}

void CPlatteView::PrintPage(QPainter& painter, const CPlatteDoc& doc, const QSizeF& dotsPerMm,
                            const QPointF& pageOriginMm, bool jobInfo, const std::string& label) {
    const KX_Platte& plate = doc.GetPlatte();
    const int32_t widthUm = plate.GetWidthUm();
    const int32_t heightUm = plate.GetHeightUm();
    // One logical unit is one micrometre: the printout has the plate's true size.
    painter.save();
    // Scaled so that one unit is one micrometre: at 600 dpi, 23.62 dots per millimetre give
    // 0.02362 dots per unit. The translation moves the page's origin, in micrometres, to the top
    // left.
    painter.scale(dotsPerMm.width() / 1000.0, dotsPerMm.height() / 1000.0);
    painter.translate(-pageOriginMm.x() * 1000.0, -pageOriginMm.y() * 1000.0);
    KX_ScaledDC dc;
    // A DC at scale 1 maps plate units one to one onto the painter's micrometres.
    dc.Init(1, widthUm, heightUm, 1);
    dc.SetScale(1);
    dc.SetDC(&painter);
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(Qt::NoBrush);
    // The plate's outline is drawn before the jobs.
    dc.MoveTo(0, 0);
    dc.LineTo(widthUm - 100, 0);
    dc.LineTo(widthUm - 100, heightUm);
    dc.LineTo(0, heightUm);
    dc.LineTo(0, 0);
    const KX_JobArray& jobs = doc.GetJobs();
    for (int i = 0; i < jobs.GetSize(); ++i) {
        KX_JobPainter::PrintJob(*jobs.GetAt(i), dc, jobInfo, label);
    }
    dc.SetDC(nullptr);
    painter.restore();
}

QSizeF CPlatteView::PrintSizeMm() const {
    const KX_Platte& plate = m_doc.GetPlatte();
    // A plate without a size prints at the usable area.
    const double widthMm =
        (plate.GetWidthUm() > 0 ? plate.GetWidthUm() : Env().GetUsableWidthUm()) / 1000.0;
    const double heightMm =
        (plate.GetHeightUm() > 0 ? plate.GetHeightUm() : Env().GetUsableHeightUm()) / 1000.0;
    return {widthMm, heightMm};
}

int CPlatteView::OnFilePrint(QPrinter& printer) {
    const QSizeF plateMm = PrintSizeMm();
    const QRectF pageMm = printer.pageRect(QPrinter::Millimeter);
    const PrintPages pages =
        CountPages(plateMm.width(), plateMm.height(), pageMm.width(), pageMm.height());
    // Every page is printed: no page range and no selection. Printing to a PDF file stays
    // offered, the one printer every system has.
    QPrintDialog dialog(&printer, this);
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize |
                      QAbstractPrintDialog::PrintCollateCopies);
    // The dialog offers pages 1 to across times down.
    dialog.setMinMax(1, pages.across * pages.down);
    if (dialog.exec() != QDialog::Accepted) {
        return 0;
    }
    const int printed = Print(printer);
    // Returns 0 when the dialog is cancelled, -1 when no page was printed, and otherwise the page
    // count.
    return printed > 0 ? printed : -1;
}

int CPlatteView::Print(QPrinter& printer) {
    const QSizeF plateMm = PrintSizeMm();
    const double widthMm = plateMm.width();
    const double heightMm = plateMm.height();
    const QRectF pageMm = printer.pageRect(QPrinter::Millimeter);
    const PrintPages pages = CountPages(widthMm, heightMm, pageMm.width(), pageMm.height());
    QPainter painter;
    if (!painter.begin(&printer)) {
        return 0;
    }
    // Logical DPI converted to dots per millimetre.
    const QSizeF dotsPerMm(printer.logicalDpiX() / 25.4, printer.logicalDpiY() / 25.4);
    const std::string label = Env().Text("STRINGS", "S_AUFTRAGSNUMMER");
    const bool jobInfo = Env().GetPrintJobInfo() == 1;
    // Pages run row by row: with 3 across, page 4 is column 1, row 1, so its origin lies one page
    // width to the right and one page height down.
    const int total = pages.across * pages.down;
    for (int page = 0; page < total; ++page) {
        if (page > 0) {
            printer.newPage();
        }
        const int column = page % pages.across;
        const int row = page / pages.across;
        PrintPage(painter, m_doc, dotsPerMm,
                  QPointF(column * pageMm.width(), row * pageMm.height()), jobInfo, label);
    }
    painter.end();
    return total;
}
