/*
 * Builds a fixed-layout progress dialog that is driven from the interface thread. The constructor
 * places the text, bar and Cancel in dialog units, measures the bar's inner rectangle and shows
 * the dialog. SetProgress then widens the filled rectangle that CProgressBar paints, and runs
 * pending events so that Cancel or Escape can set the flag it returns. FitText widens the dialog,
 * label and bar together.
 */
#include "foundationui/CProgressDlg.h"

#include "platform/CodePage.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {

// Dialog units of the layout to pixels, for the dialog font's average character of 6 x 13.
QRect FromDialogUnits(int x, int y, int w, int h) {
    // Integer division truncates, so the dialog's 209 x 60 units become 313 x 97 pixels.
    auto px = [](int du) { return du * 6 / 4; };
    auto py = [](int du) { return du * 13 / 8; };
    return QRect(px(x), py(y), px(w), py(h));
}

const QColor kBarColour(0, 0, 128);
// A long text widens the dialog up to this many times its first width, then is shortened in the
// middle, where a file name's folder would stand.
constexpr int kMaxWidthFactor = 2;

} // namespace

CProgressBar::CProgressBar(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Box | QFrame::Sunken);
}

void CProgressBar::SetFilled(const QRect& filled) {
    m_filled = filled;
    repaint();
}

void CProgressBar::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (m_filled.isEmpty())
        return;
    QPainter painter(this);
    // m_filled is in dialog coordinates, taken from the bar's geometry; moving it by -pos() gives
    // the bar's own coordinates.
    painter.fillRect(m_filled.translated(-pos()), kBarColour);
}

CProgressDlg::CProgressDlg(QWidget* parent, const std::string& text, const char* caption)
    : QDialog(parent) {
    setObjectName(QString::number(kDialogId));
    setFixedSize(FromDialogUnits(0, 0, 209, 60).size());
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(caption != nullptr ? platform::ToQString(caption)
                                      : QCoreApplication::applicationName());

    m_text = new QLabel(platform::ToQString(text), this);
    m_text->setObjectName(QString::number(kTextId));
    m_text->setGeometry(FromDialogUnits(7, 10, 189, 8));

    m_bar = new CProgressBar(this);
    m_bar->setObjectName(QString::number(kBarId));
    m_bar->setGeometry(FromDialogUnits(7, 26, 196, 10));

    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QString::number(kCancelId));
    m_cancel->setGeometry(FromDialogUnits(158, 42, 46, 14));
    connect(m_cancel, &QPushButton::clicked, this, &CProgressDlg::OnCancel);

    MeasureBar();
    // Taken before FitText, so the growth limit is twice the layout's own width.
    m_baseWidth = width();
    FitText(m_text->text());
    show();
    SetProgress(0.0);
}

CProgressDlg::~CProgressDlg() = default;

void CProgressDlg::MeasureBar() {
    // The fill stays 2 pixels inside the bar on each side; with the bar 294 pixels wide, it can
    // reach 290.
    m_barRect = m_bar->geometry().adjusted(2, 2, -2, -2);
    m_filled = QRect(m_barRect.topLeft(), QSize(0, m_barRect.height()));
}

bool CProgressDlg::SetProgress(double fraction, const char* text) {
    // The negated test also sends NaN to 0.
    if (!(fraction >= 0.0))
        fraction = 0.0;
    else if (fraction > 1.0)
        fraction = 1.0;
    m_fraction = fraction;

    // E.g. 290 pixels at 0.5 give 145; a width smaller than the current fill leaves the bar as it
    // is until Reset.
    int width = int(std::trunc(m_barRect.width() * fraction));
    if (width > m_filled.width()) {
        m_filled.setWidth(width);
        m_bar->SetFilled(m_filled);
    }
    if (text != nullptr)
        FitText(platform::ToQString(text));

    // Input for the program's other windows is dropped by the modality; painting, timers and
    // the dialog's own input are handled here.
    QCoreApplication::processEvents(QEventLoop::AllEvents);

    // Brings the dialog back to the front when another window of the program is active.
    if (isVisible() && QApplication::activeWindow() != nullptr &&
        QApplication::activeWindow() != this) {
        raise();
        activateWindow();
    }
    return !m_cancelled;
}

void CProgressDlg::FitText(const QString& text) {
    QFontMetrics metrics(m_text->font());
    if (m_text->height() < metrics.height())
        m_text->resize(m_text->width(), metrics.height());
    int need = metrics.horizontalAdvance(text) + 2;
    // E.g. from 313 pixels the dialog may gain up to 313 more; a 283-pixel label needing 402 grows
    // by 119, and so do the dialog and bar.
    int room = kMaxWidthFactor * m_baseWidth - width();
    int extra = std::min(need - m_text->width(), room);
    if (extra > 0) {
        setFixedSize(width() + extra, height());
        m_text->resize(m_text->width() + extra, m_text->height());
        m_bar->resize(m_bar->width() + extra, m_bar->height());
        m_cancel->move(m_cancel->x() + extra, m_cancel->y());
        int filled = m_filled.width();
        MeasureBar();
        // Re-measuring resets the fill to zero width, so the larger of the old width and the
        // fraction of the wider bar is restored.
        m_filled.setWidth(std::max(filled, int(std::trunc(m_barRect.width() * m_fraction))));
        m_bar->SetFilled(m_filled);
    }
    // The text is shortened in the middle only beyond the limit, to the label's width less the 2
    // pixels reserved above.
    m_text->setText(need > m_text->width()
                        ? metrics.elidedText(text, Qt::ElideMiddle, m_text->width() - 2)
                        : text);
}

void CProgressDlg::Reset() {
    m_fraction = 0.0;
    m_filled.setWidth(0);
    m_bar->SetFilled(m_filled);
}

void CProgressDlg::EnableCancel(bool enable) {
    m_cancel->setEnabled(enable);
}

void CProgressDlg::OnCancel() {
    m_cancelled = true;
    QDialog::reject();
}

void CProgressDlg::reject() {
    // Escape and the window's close button are Cancel as well.
    OnCancel();
}

void CProgressDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    m_bar->SetFilled(m_filled);
}
