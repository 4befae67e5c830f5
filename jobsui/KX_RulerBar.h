#pragma once

#include "jobs/KX_RulerModel.h"

#include <QWidget>

class CPlatteView;

// A ruler of the plate window: a centimetre or inch scale that follows the view's zoom and
// scrolling, and the owner of the snap lines of its axis. Snap lines are dragged out of it onto
// the view, and edited or deleted by a double click on their mark. The model is the ruler's;
// the view is borrowed.
class KX_RulerBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTopTemplate = 146;
    static constexpr int kLeftTemplate = 147;
    // Thickness in pixels.
    static constexpr int kThickness = 24;

    KX_RulerBar(bool horizontal, QWidget* parent = nullptr);

    KX_RulerModel& GetModel() { return m_model; }
    const KX_RulerModel& GetModel() const { return m_model; }
    void SetView(CPlatteView* view) { m_view = view; }
    // The other ruler (the one that takes the lines dragged out of this one).
    void SetPartner(KX_RulerBar* partner) { m_partner = partner; }
    bool IsHorizontal() const { return m_model.IsHorizontal(); }

    // Plate micrometres of a length in the view's pixels, and back.
    double DeviceToPlate(double v) const;
    int32_t PlateToDevice(double p) const;

    // A snap line dropped on the view at a viewport point: the partner ruler takes a line at
    // that place (the top ruler makes horizontal lines, the left ruler vertical ones). A warning
    // for a line too near another or a full ruler; the views get hint KX_PlateHint::SnapLine.
    KX_RulerModel::Change DropSnapLine(const QPoint& viewportPoint);
    // The line of this ruler near a position along the ruler (pixels from its start), or 0.
    int FindSnapLineAtPixel(int pixel) const;
    // Applies the snap line dialog's outcome: delete, or move to value (mm or inch).
    KX_RulerModel::Change EditSnapLine(int index, bool remove, double value);
    // Opens the dialog for the line at a pixel position (a double click).
    void EditSnapLineAtPixel(int pixel);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void LineChanged(const ZUI_SnapLine& line);
    // Delete, or move to a position in micrometres.
    KX_RulerModel::Change ChangeSnapLine(int index, bool remove, double positionUm);
    bool IsInch() const;
    QRect TrackingLine(const QPoint& global) const;

    KX_RulerModel m_model;
    CPlatteView* m_view = nullptr;
    KX_RulerBar* m_partner = nullptr;
    bool m_dragging = false;
};
