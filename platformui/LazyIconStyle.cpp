#include "platformui/LazyIconStyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>
#include <QWidget>

#include <optional>

namespace platformui {

namespace {

// A standard picture of a style, loaded on first use with a copy of the plain option it was
// asked for with.
class LazyStandardIcon final : public QIconEngine {
public:
    LazyStandardIcon(const QStyle* style, QStyle::StandardPixmap picture,
                     const QStyleOption* option, const QWidget* widget)
        : m_style(const_cast<QStyle*>(style)), m_picture(picture),
          m_option(option ? std::optional<QStyleOption>(*option) : std::nullopt),
          m_widget(const_cast<QWidget*>(widget)) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return Icon().pixmap(size / scale, scale, mode, state);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Icon().availableSizes(mode, state);
    }
    // Asked by every button when it measures itself: a standard picture is taken to exist until
    // it is loaded (the style has one for every standard picture the program asks for).
    bool isNull() override { return m_loaded && m_icon.isNull(); }
    QIconEngine* clone() const override { return new LazyStandardIcon(*this); }

private:
    const QIcon& Icon() {
        // A style or widget gone meanwhile (the program ends) gives the picture without it.
        if (!m_loaded && m_style) {
            m_icon =
                m_style->standardIcon(m_picture, m_option ? &*m_option : nullptr, m_widget.data());
            m_loaded = true;
        }
        return m_icon;
    }

    // Watched, not owned (a watch needs a pointer to a changeable object).
    QPointer<QStyle> m_style;
    QStyle::StandardPixmap m_picture;
    std::optional<QStyleOption> m_option;
    QPointer<QWidget> m_widget;
    bool m_loaded = false;
    QIcon m_icon;
};

class LazyIconStyle final : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap picture, const QStyleOption* option,
                       const QWidget* widget) const override {
        // Only a plain option can be copied whole for later; a picture asked for with a
        // particular one is loaded now.
        if (option != nullptr && option->type != QStyleOption::SO_Default)
            return QProxyStyle::standardIcon(picture, option, widget);
        return QIcon(new LazyStandardIcon(baseStyle(), picture, option, widget));
    }
};

} // namespace

void InstallLazyIconStyle() {
    QApplication::setStyle(new LazyIconStyle);
}

} // namespace platformui
