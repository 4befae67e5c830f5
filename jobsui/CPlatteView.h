#pragma once

#include "foundation/KX_COORD.h"
#include "jobs/KX_JobGeometry.h"
#include "jobs/KX_JobPainter.h"
#include "jobs/KX_MarkerArray.h"
#include "jobs/KX_PlateDrag.h"
#include "jobs/KX_PlateScaleView.h"
#include "jobs/KX_ScaledDC.h"
#include "platform/DocTemplate.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSizeF>
#include <QString>

#include <string>

class CPlatteDoc;
class KX_RulerFrame;
class QPainter;
class QPrinter;

// The plate view: shows a plate document true to scale (usable area, plate, bands, jobs,
// markers, snap lines, the laser head) and turns mouse and keys into selection, drags, zoom and
// the plate's commands. It repaints on the document's update hints, only where a hint names a
// place. The document is borrowed and must outlive the view; the view registers with it. The
// frame (rulers) is optional. Errors of the commands it calls are reported by those commands.
class CPlatteView : public QAbstractScrollArea, public platform::CView, public KX_PlateScaleView {
    Q_OBJECT
public:
    static constexpr int kTimerId = 43;
    static constexpr int kTimerMs = 500;
    // A drop moves jobs only after at least this many pixels on one axis.
    static constexpr int kDragThreshold = 5;
    static constexpr int kJobMenu = 225;
    static constexpr int kPlateMenu = 226;
    static constexpr int kCursorNoDrop = 223;
    static constexpr int kCursorQueue = 105;
    static constexpr int kCursorZoom = 247;
    enum LabelMode { ShowName = 0, ShowNumber = 1 };
    // The cross around the head as first drawn, micrometres.
    static constexpr KX_JobRect kInitialCross{-38000, -38000, 42000, 42000};
    static constexpr int32_t kCrossReach = 40000;
    // Whether the cross around a head there lies within plate coordinates.
    static bool CanDrawHeadAt(const KX_COORD& head);

    explicit CPlatteView(CPlatteDoc& doc, QWidget* parent = nullptr);
    ~CPlatteView() override;

    CPlatteDoc& GetPlatteDoc() const { return m_doc; }
    void SetFrame(KX_RulerFrame* frame) { m_frame = frame; }
    KX_RulerFrame* GetFrame() const { return m_frame; }

    // The scale for the usable plate, then the head timer.
    void OnInitialUpdate();
    void OnUpdate(platform::CView* sender, long hint, platform::CObject* hintObject) override;

    void GetPosition(KX_COORD& position) const { position = m_head; }
    double GetHeadZ() const { return m_headZ; }
    const KX_JobRect& GetHeadCross() const { return m_headCross; }

    // Scale and zoom.
    void RecalcScale(int32_t widthUm, int32_t heightUm) override;
    // The scale for the usable plate, or for a rotary plate's own size, fit to the window.
    // `waitUntilSeen`: a window nobody sees keeps its zoom and fits once it shows.
    void ResetScale(bool waitUntilSeen);
    int32_t FitZoom(int32_t plateWidthUm) const;
    int32_t ZoomForSize(int32_t widthUm, int32_t heightUm) const;
    void ZoomTo(int32_t widthUm, int32_t heightUm);
    KX_ScaledDC& GetScaledDC() { return m_dc; }
    const KX_ScaledDC& GetScaledDC() const { return m_dc; }
    // The screen's pixels per metre; tests and odd screens may set it (0 reads the screen).
    void SetPixelsPerMetre(int32_t ppm) { m_pixelsPerMetre = ppm; }
    int32_t GetPixelsPerMetre() const;
    QPoint GetScrollPosition() const;
    void ScrollTo(const QPoint& pixels);

    int GetLabelMode() const { return m_labelMode; }
    void SetLabelMode(int mode);

    // Timer 43: follows the head and enables the job position fields.
    void OnTimer();

    // Printing: pages across and down for a plate on pages of that printable size.
    struct PrintPages {
        int across = 1;
        int down = 1;
    };
    static PrintPages CountPages(double plateWidthMm, double plateHeightMm, double pageWidthMm,
                                 double pageHeightMm);
    // Prints the plate at its true size over as many pages as it needs; the page count (0 when
    // the printer could not start).
    int Print(QPrinter& printer);
    // The Print command: the print dialog for the printer, offering the pages the plate needs,
    // then Print. 0 when the dialog was cancelled, -1 when the printer could not start, else the
    // page count.
    int OnFilePrint(QPrinter& printer);
    // One page: the part of the plate from pageOriginMm, at dotsPerMm of the device.
    static void PrintPage(QPainter& painter, const CPlatteDoc& doc, const QSizeF& dotsPerMm,
                          const QPointF& pageOriginMm, bool jobInfo, const std::string& label);

    // The drag under way (tests and the frame's tracking).
    const KX_PlateDrag& GetDrag() const { return m_drag; }
    bool IsDragging() const { return m_dragging; }
    bool IsRubberBand() const { return m_rubberBand; }
    const QRect& GetLastDragRect() const { return m_lastDragRect; }
    // A snap line being dragged out of a ruler (plate pixels); empty for none.
    void SetTrackingLine(const QRect& line);
    // Everything the view will repaint, in viewport pixels (tests).
    const QRegion& GetPendingRepaint() const { return m_pending; }
    // Whether the view still has to fit the plate to the size its window first showed at.
    bool IsFitPending() const { return m_fitTimer.isActive(); }
    // Whether the operator sees the view: shown, and its window neither minimised nor behind
    // another window that is maximised.
    bool IsSeen() const;
    void ClearPendingRepaint() { m_pending = QRegion(); }
    bool IsOverView(const QPoint& global) const;

    // The context menu for a global point: over the job queue's list the job menu for the
    // queue (the plate's jobs deselected), over a job the job menu for it alone, else the plate
    // menu.
    void OnContextMenu(const QPoint& global);

    // Plate micrometres of a viewport point.
    KX_COORD ToPlate(const QPoint& viewportPoint) const;
    // The tool tip at a viewport point: the whole label of the job there (also where the plate
    // cuts it short), empty off the jobs.
    QString ToolTipAt(const QPoint& viewportPoint) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Shows ToolTipAt the pointer.
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void UpdateScrollRange();
    // Repaint of plate pixels (before scrolling).
    void Invalidate(const QRect& platePixels);
    void InvalidateAll();
    void InvalidateRulers();
    void ApplyScaleToRulers();
    void Rezoom();
    // The plate of that size at the zoom the view has: what a view nobody sees keeps until it
    // shows and fits.
    void ScaleKeepingZoom(int32_t widthUm, int32_t heightUm);
    void SetDragCursor(int cursor);
    bool HitMarker(const QPoint& viewportPoint);
    // Plate micrometres to the view's pixels, for the markers' hit test.
    KX_MarkerArray::ToDrawing MarkerDrawing() const;
    void Drop(const QPoint& viewportPoint, const QPoint& global);
    // The plate's size in millimetres for printing: the plate's, or the usable size without one.
    QSizeF PrintSizeMm() const;

    CPlatteDoc& m_doc;
    KX_RulerFrame* m_frame = nullptr;
    int m_labelMode = ShowName;
    QBasicTimer m_timer;
    KX_COORD m_head{2000, 2000};
    double m_headZ = 0;
    KX_JobRect m_headCross = kInitialCross;
    bool m_rubberBand = false;
    QPoint m_pressPoint;
    QRect m_rubberRect;
    KX_PlateDrag m_drag;
    bool m_dragging = false;
    KX_JobRect m_dragBounds;
    QRect m_lastDragRect;
    QRect m_trackingLine;
    KX_ScaledDC m_dc;
    KX_PreviewCache m_previews;
    int32_t m_pixelsPerMetre = 0;
    int m_cursor = 0;
    // A window scaled while nobody saw it (before it first showed, or laid out anew behind
    // another) fits the plate once more when it shows.
    bool m_fitOnResize = false;
    QBasicTimer m_fitTimer;
    QRegion m_pending;
};
