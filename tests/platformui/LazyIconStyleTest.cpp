/*
 * Checks that the style installed by InstallLazyIconStyle hands out standard icons that render
 * pixel for pixel like those of its proxy's base style. The fixture installs the style once for
 * the suite and reaches the base style through QProxyStyle::baseStyle. Icons are compared as
 * rendered QImages rather than as QIcon objects, over several pictures, sizes, modes and options.
 * The tests also cover an icon whose requesting widget is destroyed before it is drawn, and a
 * toolbar's extension button.
 */
#include "platformui/LazyIconStyle.h"

#include <QApplication>
#include <QImage>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleOption>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The style's own pictures, as the lazy style's base draws them when asked directly.
class LazyIconStyle : public ::testing::Test {
protected:
    // Installed once for the whole suite, so every test here draws with the same application
    // style.
    static void SetUpTestSuite() { platformui::InstallLazyIconStyle(); }
    static const QStyle& Base() {
        // Base() relies on the installed application style being a QProxyStyle; the expectation
        // reports it when it is not.
        auto* proxy = qobject_cast<QProxyStyle*>(QApplication::style());
        EXPECT_NE(proxy, nullptr);
        return *proxy->baseStyle();
    }
    // Rendering to an image lets two distinct icon objects be compared by their pixels at one size
    // and mode.
    static QImage Image(const QIcon& icon, int side, QIcon::Mode mode) {
        return icon.pixmap(QSize(side, side), mode).toImage();
    }
};

TEST_F(LazyIconStyle, PicturesDrawAsTheStylesOwnAtEverySizeAndMode) {
    const QStyle::StandardPixmap pictures[] = {
        QStyle::SP_FileIcon, QStyle::SP_DialogOpenButton, QStyle::SP_DialogSaveButton,
        QStyle::SP_MessageBoxInformation, QStyle::SP_ToolBarHorizontalExtensionButton};
    QStyleOption plain;
    // A right-to-left option, next to a null one, checks that the option given reaches the base
    // style's drawing.
    plain.direction = Qt::RightToLeft;
    for (QStyle::StandardPixmap picture : pictures) {
        for (const QStyleOption* option : {static_cast<const QStyleOption*>(nullptr),
                                           static_cast<const QStyleOption*>(&plain)}) {
            const QIcon lazy = QApplication::style()->standardIcon(picture, option);
            const QIcon own = Base().standardIcon(picture, option);
            ASSERT_FALSE(own.isNull()) << picture;
            EXPECT_FALSE(lazy.isNull()) << picture;
            // Beyond equal pixels, the lazy icon must also report the same list of sizes as the
            // base style's icon.
            EXPECT_EQ(lazy.availableSizes(), own.availableSizes()) << picture;
            for (int side : {16, 20, 32})
                for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Selected})
                    EXPECT_EQ(Image(lazy, side, mode), Image(own, side, mode))
                        << picture << " at " << side << " in mode " << mode;
        }
    }
}

// A button's picture may outlive the button that asked for it: it is drawn without it then.
TEST_F(LazyIconStyle, APictureOutlivesTheWidgetThatAskedForIt) {
    auto button = std::make_unique<QPushButton>();
    const QIcon icon =
        QApplication::style()->standardIcon(QStyle::SP_DialogSaveButton, nullptr, button.get());
    // The button is destroyed before the icon is first rendered, so the picture must not depend on
    // the widget that asked for it.
    button.reset();
    EXPECT_EQ(Image(icon, 16, QIcon::Normal),
              Image(Base().standardIcon(QStyle::SP_DialogSaveButton), 16, QIcon::Normal));
}

// A toolbar too short for its buttons shows its extension button with the style's picture.
TEST_F(LazyIconStyle, AToolbarsExtensionButtonShowsItsPicture) {
    QToolBar bar;
    for (int i = 0; i < 20; ++i)
        bar.addAction(QString("Command %1").arg(i));
    // At 120 by 40 the twenty actions cannot all fit, which is what makes the toolbar show its
    // extension button.
    bar.resize(120, 40);
    bar.show();
    QToolButton* extension = nullptr;
    // The extension button is recognised only by the object name Qt gives it.
    for (QToolButton* button : bar.findChildren<QToolButton*>())
        if (button->objectName() == "qt_toolbar_ext_button")
            extension = button;
    ASSERT_NE(extension, nullptr);
    ASSERT_TRUE(extension->isVisible());
    // The option is taken from the extension button itself, so the base style draws the same state
    // the widget has.
    QStyleOption option;
    option.initFrom(extension);
    EXPECT_EQ(
        Image(extension->icon(), 16, QIcon::Normal),
        Image(Base().standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &option, extension),
              16, QIcon::Normal));
}

} // namespace
