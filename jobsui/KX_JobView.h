#pragma once

#include "jobs/KX_ScaledDC.h"
#include "platform/DocTemplate.h"

#include <QImage>
#include <QWidget>

class CPlatteDoc;
class KX_Job;

// The job window's view: one job of a plate by itself, at a size that fits its width, with its
// picture as a preview, its cut line and the corners of its area; the points of a stamp's cut
// polygon can be dragged. The job stays the plate document's: the view watches the document
// and, once the job has left it (or the document is gone), draws nothing and emits JobGone.
class KX_JobView : public QWidget, public platform::CView {
    Q_OBJECT
public:
    // A job this wide (micrometres) is shown at zoom 1; narrower ones proportionally larger.
    static constexpr int32_t kZoomWidthUm = 15000000;
    static constexpr int32_t kCornerLegUm = 5000;
    // A cut polygon point is hit within this many pixels on both axes.
    static constexpr int kHitPixels = 10;

    // The zoom for a job of that width: kZoomWidthUm / width, at least 1 (also for a width of 0
    // or beyond 15 m).
    static int32_t ZoomForWidth(int32_t widthUm);

    // `pixelsPerMetre` of the screen; 0 takes the widget's own.
    KX_JobView(CPlatteDoc& doc, KX_Job& job, int32_t pixelsPerMetre = 0, QWidget* parent = nullptr);

    // Sizes the view to the job and makes the preview (a picture that cannot be read is
    // reported and leaves the view without one).
    void OnInitialUpdate();
    void OnUpdate(platform::CView* sender, long hint, platform::CObject* hintObject) override;

    const KX_ScaledDC& GetScaledDC() const { return m_dc; }
    const QImage& GetPreview() const { return m_preview; }
    KX_Job* GetJob() const { return IsJobAlive() ? m_job : nullptr; }
    // The window title: a blank and the job's name.
    QString Title() const;

signals:
    void JobGone();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool IsJobAlive() const;
    int FindPolygonPoint(const QPoint& pixel) const;

    KX_Job* m_job;
    int32_t m_pixelsPerMetre;
    KX_ScaledDC m_dc;
    QImage m_preview;
    int m_dragged = -1; // index of the cut polygon point being dragged
};
