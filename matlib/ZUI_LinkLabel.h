#pragma once

#include <QLabel>
#include <QTimer>

#include <cstdint>
#include <functional>

// A static text that paints itself: text and emboss colours, own background or a gradient,
// embossed or rotated text, blinking text or background, and an optional link. A click on a
// link either notifies the parent (the `notified` signal) or opens the address; only http,
// https and mailto addresses are ever opened, through the desktop services. Colours are
// 0x00BBGGRR values. Every setter returns the label.
class ZUI_LinkLabel : public QLabel {
    Q_OBJECT
public:
    enum LinkKind { NoLink = 0, WebLink = 1, MailLink = 2 };
    enum BlinkMode { NoBlink = 0, TextBlink = 1, BackBlink = 2 };
    static constexpr int kBlinkInterval = 500;
    static constexpr int kMaxGradientSteps = 100;
    // The code of the click notification.
    static constexpr int kNotifyCode = 0x8200;

    explicit ZUI_LinkLabel(const QString& text = QString(), QWidget* parent = nullptr);

    ZUI_LinkLabel& SetBackground(uint32_t colour, uint32_t endColour, bool gradient);
    ZUI_LinkLabel& SetForeColor(uint32_t colour);
    ZUI_LinkLabel& SetCaption(const QString& text);
    ZUI_LinkLabel& SetBold(bool bold);
    ZUI_LinkLabel& SetFaceName(const QString& name);
    ZUI_LinkLabel& SetUnderline(bool on);
    ZUI_LinkLabel& SetItalic(bool on);
    ZUI_LinkLabel& SetPointSize(int points);
    ZUI_LinkLabel& SetStaticEdge(bool on);
    ZUI_LinkLabel& SetFrame(bool on);
    ZUI_LinkLabel& SetSeeThrough(bool on);
    ZUI_LinkLabel& StartTextBlink(bool on);
    ZUI_LinkLabel& StartBackBlink(bool on);
    ZUI_LinkLabel& EnableLink(bool on, bool notify);
    ZUI_LinkLabel& EnableMailLink(bool on, bool notify);
    ZUI_LinkLabel& SetHandCursor(const QCursor& cursor);
    ZUI_LinkLabel& SetEmboss(bool on, bool direction);
    ZUI_LinkLabel& SetEmbossColor(uint32_t colour);
    ZUI_LinkLabel& SetAngle(int degrees, bool rotated);
    ZUI_LinkLabel& SetTarget(const QString& address);

    int GetLinkKind() const { return m_linkKind; }
    int GetBlinkMode() const { return m_blinkMode; }
    bool GetBlinkState() const { return m_blinkState; }
    // The address a click opens now (empty for none), and whether it may be opened at all.
    QString LinkAddress() const;
    static bool IsSafeAddress(const QString& address);

    // The strips of the gradient fill: n = min(100, width), at least 1.
    static int GradientSteps(int width);

    // Opens an address; tests replace it to see what a click would open. Returns the handler
    // installed before; an empty handler restores the desktop services.
    using Opener = std::function<bool(const QUrl&)>;
    static Opener SetOpener(Opener opener);

signals:
    // The parent's notification of a click (code kNotifyCode).
    void notified(int id, int code);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void Repaint();
    void OnBlinkTimer();
    QColor Colour(uint32_t ref) const;
    void PaintGradient(QPainter& p, const QRect& rect) const;

    uint32_t m_textColour;
    uint32_t m_embossColour = 0xFFFFFF;
    bool m_hasOwnBrush = false;
    bool m_blinkState = false;
    QTimer m_timer;
    int m_linkKind = NoLink;
    bool m_seeThrough = false;
    bool m_emboss = false;
    bool m_notify = false;
    bool m_rotated = false;
    int m_blinkMode = NoBlink;
    bool m_embossDirection = false;
    bool m_gradient = false;
    uint32_t m_gradientEnd = 0;
    uint32_t m_background = 0;
    int m_angle = 0;
    QString m_target;
};
