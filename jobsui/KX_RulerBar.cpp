/*
 * Draws one ruler's scale and snap line marks from its model's scale and offset, and turns mouse
 * input into snap line changes. A left drag shows a tracking line in the view and, when released
 * over the view, adds a line to the partner ruler's model. A double click on a mark opens
 * KX_SnapLineDlg and applies its outcome. Each completed change asks the document to redraw a
 * strip around the line in all views, then repaints the ruler.
 */
#include "jobsui/KX_RulerBar.h"

#include "jobs/CPlatteDoc.h"
#include "jobs/KX_PlateHint.h"
#include "jobsui/CPlatteView.h"
#include "jobsui/KX_PlateViewEnvironment.h"
#include "jobsui/KX_SnapLineDlg.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
const KX_PlateViewEnvironment& Env() {
    return KX_PlateViewEnvironment::Current();
}
constexpr int kLabelTick = 6;
constexpr int kTick = 4;
constexpr int kMarkDepth = 4;
} // namespace

KX_RulerBar::KX_RulerBar(bool horizontal, QWidget* parent) : QWidget(parent), m_model(horizontal) {
    if (horizontal) {
        setFixedHeight(kThickness);
    } else {
        setFixedWidth(kThickness);
    }
    setCursor(horizontal ? Qt::SplitVCursor : Qt::SplitHCursor);
}

QSize KX_RulerBar::sizeHint() const {
    return IsHorizontal() ? QSize(200, kThickness) : QSize(kThickness, 200);
}

bool KX_RulerBar::IsInch() const {
    return Env().IsInch();
}

// Multiplies by the view's scale, plate units per pixel, so at a scale of 50 ten pixels become
// 500.
double KX_RulerBar::DeviceToPlate(double v) const {
    return m_view != nullptr ? v * m_view->GetScaledDC().GetScale() : v;
}

int32_t KX_RulerBar::PlateToDevice(double p) const {
    const auto truncated = static_cast<int32_t>(p);
    return m_view != nullptr ? truncated / m_view->GetScaledDC().GetScale() : truncated;
}

void KX_RulerBar::LineChanged(const ZUI_SnapLine& line) {
    if (m_view == nullptr) {
        update();
        return;
    }
    // A strip one pixel either side of the line, across the plate.
    const KX_ScaledDC& dc = m_view->GetScaledDC();
    // Orientation 0 redraws the plate's full height around x = at, and any other orientation the
    // full width around y = at. The reach is two pixels in plate units, so at a scale of 50 a line
    // at 10000 covers 9900 to 10100.
    const int32_t at = static_cast<int32_t>(line.Position);
    const int32_t reach = 2 * dc.GetScale();
    const KX_COORD plate = dc.GetPlateSize();
    KX_RectHint hint(line.Orientation == 0 ? KX_JobRect{at - reach, 0, at + reach, plate.y}
                                           : KX_JobRect{0, at - reach, plate.x, at + reach});
    m_view->GetPlatteDoc().UpdateAllViews(nullptr, KX_PlateHint::SnapLine, &hint);
    update();
}

KX_RulerModel::Change KX_RulerBar::DropSnapLine(const QPoint& viewportPoint) {
    if (m_view == nullptr || m_partner == nullptr) {
        return KX_RulerModel::Change::NotFound;
    }
    // Adding the scroll position turns the viewport point into a point of the whole scrolled view.
    // Its y becomes the position for the top ruler and its x for the left ruler.
    const QPoint at = viewportPoint + m_view->GetScrollPosition();
    // The top ruler makes a horizontal line (the left ruler's), the left ruler a vertical one.
    const double position = DeviceToPlate(IsHorizontal() ? at.y() : at.x());
    KX_RulerModel& target = m_partner->GetModel();
    const KX_RulerModel::Change result = target.AddSnapLineAt(position);
    if (result == KX_RulerModel::Change::Collision) {
        Env().ShowMessage("WARNINGS", "W_SNAPLINECOLLISSION");
    } else if (result == KX_RulerModel::Change::Full) {
        Env().ShowMessage("WARNINGS", "W_MAXSNAPLINES");
    } else {
        m_partner->LineChanged(target.GetSnapLines().back());
    }
    return result;
}

int KX_RulerBar::FindSnapLineAtPixel(int pixel) const {
    // The pixel becomes a plate length from the ruler's start, and the model's offset is added to
    // it, so a scrolled ruler still finds lines at their plate positions.
    return m_model.FindSnapLineAt(DeviceToPlate(pixel) + m_model.GetOffset());
}

KX_RulerModel::Change KX_RulerBar::EditSnapLine(int index, bool remove, double value) {
    return ChangeSnapLine(index, remove, KX_RulerModel::FromDialogValue(value, IsInch()));
}

KX_RulerModel::Change KX_RulerBar::ChangeSnapLine(int index, bool remove, double positionUm) {
    // A copy of the line before the change, so the strip it leaves can be redrawn. An index that
    // matches no line leaves a default-constructed line.
    ZUI_SnapLine old;
    for (const ZUI_SnapLine& line : m_model.GetSnapLines()) {
        if (line.Index == index) {
            old = line;
        }
    }
    if (remove) {
        const KX_RulerModel::Change result = m_model.DeleteSnapLine(index);
        if (result == KX_RulerModel::Change::Done) {
            LineChanged(old);
        }
        return result;
    }
    const KX_RulerModel::Change result = m_model.MoveSnapLine(index, positionUm);
    // A collision warns and redraws nothing. A completed move redraws the old strip and then the
    // new one, and other results pass back silently.
    if (result == KX_RulerModel::Change::Collision) {
        Env().ShowMessage("WARNINGS", "W_SNAPLINECOLLISSION");
    } else if (result == KX_RulerModel::Change::Done) {
        LineChanged(old);
        for (const ZUI_SnapLine& line : m_model.GetSnapLines()) {
            if (line.Index == index) {
                LineChanged(line);
            }
        }
    }
    return result;
}

void KX_RulerBar::EditSnapLineAtPixel(int pixel) {
    // Index 0 means no line lies near the pixel, so the double click does nothing.
    const int index = FindSnapLineAtPixel(pixel);
    if (index == 0) {
        return;
    }
    double position = 0;
    for (const ZUI_SnapLine& line : m_model.GetSnapLines()) {
        if (line.Index == index) {
            position = line.Position;
        }
    }
    const bool inch = IsInch();
    const double usable = IsHorizontal() ? Env().GetUsableWidthUm() : Env().GetUsableHeightUm();
    KX_SnapLineDlg dialog(KX_RulerModel::ToDialogValue(usable, inch), inch, IsHorizontal(), this);
    dialog.SetPosition(KX_RulerModel::ToDialogValue(position, inch));
    // An untouched field passes on the stored position, so confirming the dialog without typing
    // never moves the line by rounding.
    if (dialog.exec() == QDialog::Accepted) {
        ChangeSnapLine(index, dialog.IsDelete(),
                       dialog.IsLeftAsShown()
                           ? position
                           : KX_RulerModel::FromDialogValue(dialog.GetPosition(), inch));
    }
}

// A one-pixel line in whole-view coordinates that spans the view's total size: the top ruler drags
// a horizontal line at the pointer's y, the left ruler a vertical one at its x.
QRect KX_RulerBar::TrackingLine(const QPoint& global) const {
    if (m_view == nullptr) {
        return {};
    }
    const QPoint at = m_view->viewport()->mapFromGlobal(global) + m_view->GetScrollPosition();
    const QSize total = m_view->GetScaledDC().GetTotalSize();
    return IsHorizontal() ? QRect(0, at.y(), total.width(), 1)
                          : QRect(at.x(), 0, 1, total.height());
}

void KX_RulerBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
    }
}

void KX_RulerBar::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging && m_view != nullptr) {
        m_view->SetTrackingLine(TrackingLine(event->globalPosition().toPoint()));
    }
}

void KX_RulerBar::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_dragging) {
        return;
    }
    m_dragging = false;
    if (m_view == nullptr) {
        return;
    }
    // The tracking line is cleared first. A line is dropped only when the button is released
    // inside the viewport, so releasing anywhere else cancels the drag.
    m_view->SetTrackingLine({});
    const QPoint global = event->globalPosition().toPoint();
    const QPoint local = m_view->viewport()->mapFromGlobal(global);
    if (m_view->viewport()->rect().contains(local)) {
        DropSnapLine(local);
    }
    update();
}

void KX_RulerBar::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    EditSnapLineAtPixel(IsHorizontal() ? p.x() : p.y());
}

void KX_RulerBar::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter painter(this);
    const bool horizontalRuler = IsHorizontal();
    painter.fillRect(rect(), QColor(0xC0, 0xC0, 0xC0));
    painter.setPen(QPen(Qt::black, 0));
    QFont font = painter.font();
    font.setPixelSize(horizontalRuler ? 10 : 9);
    painter.setFont(font);
    const bool inch = IsInch();
    const double step = KX_RulerModel::StepUm(inch);
    const double scale = m_model.GetScale();
    const double pixelsPerStep = step / scale;
    const int32_t offset = m_model.GetOffset();
    // Finds the first division at or after the offset. With a step of 10000, a scale of 50 and an
    // offset of 25000, 2.5 truncates to 2 and the remainder of 5000 raises it to 3. That division
    // lies (30000 − 25000) / 50 = 100 pixels in, and the next one is 200 pixels further on.
    int64_t index = static_cast<int64_t>(offset / step);
    if (std::fmod(offset, step) > 0) {
        ++index;
    }
    const double first = (static_cast<double>(index) * step - offset) / scale;
    const bool horizontal = IsHorizontal();
    const int length = horizontal ? width() : height();
    const int depth = horizontal ? height() : width();
    if (horizontal) {
        painter.drawLine(0, depth - 1, length, depth - 1);
    } else {
        painter.drawLine(depth - 1, 0, depth - 1, length);
    }
    int lastLabelEnd = -1000;
    const QFontMetrics metrics(font);
    for (int j = 0;; ++j, ++index) {
        const int at = static_cast<int>(j * pixelsPerStep + first);
        // Stops at the ruler's end. A spacing that is not positive would never reach the end, so
        // it ends the loop at once.
        if (at >= length || pixelsPerStep <= 0) {
            break;
        }
        // Inch rulers label every division and metric rulers every second one; labelled divisions
        // get the longer tick.
        const bool labelled = inch || index % 2 == 0;
        const int tick = labelled ? kLabelTick : kTick;
        if (horizontal) {
            painter.drawLine(at, depth - tick, at, depth);
        } else {
            painter.drawLine(depth - tick, at, depth, at);
        }
        if (!labelled) {
            continue;
        }
        const QString text = QString::number(index);
        const int textLength = horizontal ? metrics.horizontalAdvance(text) : metrics.height();
        // The zero label at the ruler's start would be half cut: it begins at the edge instead.
        const int start =
            horizontal && index == 0 ? std::max(at - textLength / 2, 1) : at - textLength / 2;
        // A label is drawn only when it starts past the end of the previous one, so crowded labels
        // are skipped at small zoom. The top ruler always labels zero, and the left ruler labels
        // no division at or below zero.
        if ((index == 0 || start > lastLabelEnd) && (!horizontal ? index > 0 : true)) {
            if (horizontal) {
                painter.drawText(QPoint(start, 3 + metrics.ascent()), text);
            } else {
                painter.drawText(QRect(1, start, depth - kLabelTick - 1, textLength),
                                 Qt::AlignCenter, text);
            }
            lastLabelEnd = start + textLength + 2;
        }
    }
    // The marks of this ruler's snap lines.
    painter.setBrush(QColor(64, 64, 192));
    painter.setPen(Qt::NoPen);
    for (const ZUI_SnapLine& line : m_model.GetSnapLines()) {
        // Each mark sits at the line's position less the offset, in pixels, and is at least two
        // pixels wide, so a narrow snap width stays visible.
        const int p = PlateToDevice(line.Position - offset);
        const int h = std::max(1, PlateToDevice(m_model.GetSnapWidth() * 0.5));
        if (horizontal) {
            painter.drawRect(p - h, depth - kMarkDepth, 2 * h, kMarkDepth);
        } else {
            painter.drawRect(depth - kMarkDepth, p - h, kMarkDepth, 2 * h);
        }
    }
}
