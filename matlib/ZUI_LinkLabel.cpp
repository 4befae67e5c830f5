/*
 * Paints a label's background, text, emboss and blink itself, and turns a left click into either a
 * notification or the opening of a checked address. Setters store a field and repaint; paintEvent
 * reads the fields, and the timer flips m_blinkState every kBlinkInterval milliseconds. Colours
 * stay 0x00BBGGRR values until painting turns them into QColor. The opener is one function shared
 * by all labels, so a handler installed once serves every label until it is replaced.
 */
#include "matlib/ZUI_LinkLabel.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QUrl>

#include <algorithm>

namespace {

// A function-local static, built on first use and empty until SetOpener installs a handler.
ZUI_LinkLabel::Opener& CurrentOpener() {
    static ZUI_LinkLabel::Opener opener;
    return opener;
}

// Packs red into the low byte, then green and blue: QColor(255, 128, 0) gives 0x000080FF.
uint32_t RefOf(const QColor& c) {
    return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
}

} // namespace

// The text colour starts as the palette's window text; the timer's timeout drives the blink.
ZUI_LinkLabel::ZUI_LinkLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent), m_textColour(RefOf(palette().color(QPalette::WindowText))) {
    connect(&m_timer, &QTimer::timeout, this, &ZUI_LinkLabel::OnBlinkTimer);
}

QColor ZUI_LinkLabel::Colour(uint32_t ref) const {
    // Unpacks the low three bytes as red, green and blue; the top byte is ignored.
    return QColor(int(ref & 0xFF), int(ref >> 8 & 0xFF), int(ref >> 16 & 0xFF));
}

// Repaints at once and also updates the parent over the label's rectangle, which a see-through
// label lets show.
void ZUI_LinkLabel::Repaint() {
    repaint();
    if (parentWidget())
        parentWidget()->update(geometry());
}

ZUI_LinkLabel& ZUI_LinkLabel::SetBackground(uint32_t colour, uint32_t endColour, bool gradient) {
    m_background = colour;
    m_gradientEnd = endColour;
    m_gradient = gradient;
    // An own brush and a gradient exclude each other: the plain colour is used only when no
    // gradient is asked for.
    m_hasOwnBrush = !gradient;
    Repaint();
    return *this;
}

ZUI_LinkLabel& ZUI_LinkLabel::SetForeColor(uint32_t colour) {
    m_textColour = colour;
    Repaint();
    return *this;
}

ZUI_LinkLabel& ZUI_LinkLabel::SetCaption(const QString& text) {
    setText(text);
    Repaint();
    return *this;
}

ZUI_LinkLabel& ZUI_LinkLabel::SetBold(bool bold) {
    QFont f = font();
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    setFont(f);
    Repaint();
    return *this;
}

ZUI_LinkLabel& ZUI_LinkLabel::SetFaceName(const QString& name) {
    QFont f = font();
    // Face names are cut to 31 characters, so a 40-character name keeps its first 31.
    f.setFamily(name.left(31));
    setFont(f);
    Repaint();
    return *this;
}

ZUI_LinkLabel& ZUI_LinkLabel::SetUnderline(bool on) {
    QFont f = font();
    f.setUnderline(on);
    setFont(f);
    Repaint();
    return *this;
}

ZUI_LinkLabel& ZUI_LinkLabel::SetItalic(bool on) {
    QFont f = font();
    f.setItalic(on);
    setFont(f);
    Repaint();
    return *this;
}

ZUI_LinkLabel& ZUI_LinkLabel::SetPointSize(int points) {
    QFont f = font();
    f.setPointSize(points);
    setFont(f);
    Repaint();
    return *this;
}

ZUI_LinkLabel& ZUI_LinkLabel::SetStaticEdge(bool on) {
    setFrameStyle(on ? QFrame::Panel | QFrame::Sunken : QFrame::NoFrame);
    return *this;
}

ZUI_LinkLabel& ZUI_LinkLabel::SetFrame(bool on) {
    setFrameStyle(on ? QFrame::Box | QFrame::Plain : QFrame::NoFrame);
    return *this;
}

ZUI_LinkLabel& ZUI_LinkLabel::SetSeeThrough(bool on) {
    m_seeThrough = on;
    Repaint();
    return *this;
}

// Each start resets the state to false and restarts the timer; switching off stops the timer and
// clears the mode.
ZUI_LinkLabel& ZUI_LinkLabel::StartTextBlink(bool on) {
    m_timer.stop();
    if (on) {
        m_blinkState = false;
        m_timer.start(kBlinkInterval);
        m_blinkMode = TextBlink;
    } else {
        m_blinkMode = NoBlink;
    }
    return *this;
}

ZUI_LinkLabel& ZUI_LinkLabel::StartBackBlink(bool on) {
    m_timer.stop();
    if (on) {
        m_blinkState = false;
        m_timer.start(kBlinkInterval);
        m_blinkMode = BackBlink;
    }
    return *this;
}

// Either link kind replaces the other; with notify set a click only signals the parent and opens
// nothing.
ZUI_LinkLabel& ZUI_LinkLabel::EnableLink(bool on, bool notify) {
    m_linkKind = on ? WebLink : NoLink;
    m_notify = notify;
    return *this;
}

ZUI_LinkLabel& ZUI_LinkLabel::EnableMailLink(bool on, bool notify) {
    m_linkKind = on ? MailLink : NoLink;
    m_notify = notify;
    return *this;
}

ZUI_LinkLabel& ZUI_LinkLabel::SetHandCursor(const QCursor& cursor) {
    setCursor(cursor);
    return *this;
}

ZUI_LinkLabel& ZUI_LinkLabel::SetEmboss(bool on, bool direction) {
    m_emboss = on;
    m_embossDirection = direction;
    Repaint();
    return *this;
}

ZUI_LinkLabel& ZUI_LinkLabel::SetEmbossColor(uint32_t colour) {
    m_embossColour = colour;
    Repaint();
    return *this;
}

ZUI_LinkLabel& ZUI_LinkLabel::SetAngle(int degrees, bool rotated) {
    m_angle = degrees;
    m_rotated = rotated;
    Repaint();
    return *this;
}

ZUI_LinkLabel& ZUI_LinkLabel::SetTarget(const QString& address) {
    m_target = address;
    return *this;
}

// Each tick flips the state and repaints; paintEvent hides blinking text while the state is false.
void ZUI_LinkLabel::OnBlinkTimer() {
    m_blinkState = !m_blinkState;
    Repaint();
}

// Width 40 gives 40 strips, 250 gives 100, and 0 or less gives 1, so PaintGradient's division by
// the count always has a divisor of at least 1.
int ZUI_LinkLabel::GradientSteps(int width) {
    return std::max(1, std::min(kMaxGradientSteps, width));
}

// Fills the rectangle with vertical strips that step from the background colour towards the end
// colour.
void ZUI_LinkLabel::PaintGradient(QPainter& p, const QRect& rect) const {
    const int n = GradientSteps(rect.width());
    const int strip = rect.width() / n;
    // Colour parts in 1/256 units.
    int part[3] = {int(m_background & 0xFF) * 256, int(m_background >> 8 & 0xFF) * 256,
                   int(m_background >> 16 & 0xFF) * 256};
    // Each part moves its whole distance over n strips in 1/256 units, so small steps add up: red
    // from 0 to 255 over 50 strips moves 65280 / 50 = 1305 per strip and reaches 249 in the last
    // one.
    const int end[3] = {int(m_gradientEnd & 0xFF), int(m_gradientEnd >> 8 & 0xFF),
                        int(m_gradientEnd >> 16 & 0xFF)};
    int delta[3];
    for (int i = 0; i < 3; ++i)
        delta[i] = (end[i] - part[i] / 256) * 256 / n;
    for (int s = 0; s < n; ++s) {
        // Strips start every width / n pixels and the last one reaches the right edge, taking the
        // rest: width 250 has 100 strips of 2, the last from 198 to the edge.
        const int left = rect.left() + s * strip;
        const int right = s == n - 1 ? rect.right() + 1 : left + strip;
        p.fillRect(QRect(left, rect.top(), right - left + 1, rect.height()),
                   QColor(part[0] / 256, part[1] / 256, part[2] / 256));
        // Clamping keeps each part within 0 to 255 whatever the rounding of delta.
        for (int i = 0; i < 3; ++i)
            part[i] = std::clamp(part[i] + delta[i], 0, 255 * 256);
    }
}

void ZUI_LinkLabel::paintEvent(QPaintEvent*) {
    const QRect rect = contentsRect();
    QPainter p(this);
    // A see-through label paints no background; without a gradient or an own brush, as before any
    // SetBackground, the palette's button colour fills it.
    if (!m_seeThrough) {
        if (m_gradient)
            PaintGradient(p, rect);
        else
            p.fillRect(rect,
                       m_hasOwnBrush ? Colour(m_background) : palette().color(QPalette::Button));
    }
    // With a gradient there is no own brush, so the off phase of blinking text paints it black.
    QColor textColour = Colour(m_textColour);
    // Blinking text takes the background colour every other tick.
    if (m_blinkMode == TextBlink && !m_blinkState)
        textColour = m_hasOwnBrush ? Colour(m_background) : QColor(Qt::black);
    p.setFont(font());
    int flags = Qt::TextWordWrap;
    // The label's horizontal alignment carries over, centre winning over right; text without a
    // line break is also centred vertically.
    flags |= (alignment() & Qt::AlignHCenter) ? Qt::AlignHCenter
             : (alignment() & Qt::AlignRight) ? Qt::AlignRight
                                              : Qt::AlignLeft;
    if (!text().contains('\n'))
        flags |= Qt::AlignVCenter;
    // Rotated text is drawn from the rectangle's centre, turned against the angle, without
    // wrapping, alignment or emboss.
    if (m_rotated) {
        p.save();
        p.translate(rect.center());
        p.rotate(-m_angle);
        p.setPen(textColour);
        p.drawText(0, 0, text());
        p.restore();
    } else {
        p.setPen(textColour);
        p.drawText(rect, flags, text());
        if (m_emboss) {
            // The emboss copy is drawn over the text, one pixel down and right when direction is
            // set, else one pixel up and left.
            const int d = m_embossDirection ? 1 : -1;
            p.setPen(Colour(m_embossColour));
            p.drawText(rect.translated(d, d), flags, text());
        }
    }
    p.end();
    QFrame::paintEvent(nullptr);
}

// A web link opens the target, or the label's own text when no target is set; a mail link always
// puts mailto: before the text.
QString ZUI_LinkLabel::LinkAddress() const {
    if (m_linkKind == WebLink)
        return m_target.isEmpty() ? text() : m_target;
    if (m_linkKind == MailLink)
        return "mailto:" + text();
    return {};
}

// Parsing is strict; mailto needs a path, http and https need a host, and every other scheme is
// refused, whatever the letter case of the scheme.
bool ZUI_LinkLabel::IsSafeAddress(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid())
        return false;
    if (scheme == "mailto")
        return !url.path().isEmpty();
    return (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

// Swaps the shared handler and returns the previous one, so that a test can put it back.
ZUI_LinkLabel::Opener ZUI_LinkLabel::SetOpener(Opener opener) {
    Opener old = CurrentOpener();
    CurrentOpener() = std::move(opener);
    return old;
}

// Only the left button acts; every press is still passed on to QLabel.
void ZUI_LinkLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (m_notify) {
            // The id is the label's object name read as a number, the control id ZUI_Place gives
            // it.
            emit notified(objectName().toInt(), kNotifyCode);
        } else if (m_linkKind != NoLink) {
            const QString address = LinkAddress();
            // An address that fails the check does nothing; an installed opener takes the place of
            // the desktop services.
            if (IsSafeAddress(address)) {
                const QUrl url(address, QUrl::StrictMode);
                if (CurrentOpener())
                    CurrentOpener()(url);
                else
                    QDesktopServices::openUrl(url);
            }
        }
    }
    QLabel::mousePressEvent(event);
}
