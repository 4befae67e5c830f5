#include "platformui/TitleRoom.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <QStyle>

#include <algorithm>

namespace platformui {

namespace {

// The window's icon and its minimise, maximise and close buttons.
constexpr int kTitleBarItems = 4;
// The room around the title and between the items of the bar, in title-bar heights: window
// managers pad each item and keep the title clear of the bar's ends (openbox, in its stock
// configuration with its bold title font, needs more than the items alone leave), and their
// title font may be larger than ours.
constexpr int kTitleBarPadding = 2;
// The name of the filter, which every copy of the platform layer in a process finds.
constexpr const char* kFilterName = "kx_titleRoom";

// The room a box keeps for its title: an empty row of the title's width in its layout.
class TitleSpacer : public QSpacerItem {
public:
    explicit TitleSpacer(int width) : QSpacerItem(width, 0, QSizePolicy::Fixed) {}
};

// A box's layout keeps room for its title. The box sizes itself from its layout when it shows;
// its layout may have been built anew since it last showed.
void KeepRoom(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr)
        return;
    const QMargins margins = grid->contentsMargins();
    const int room = std::max(0, TitleBarWidth(box) - margins.left() - margins.right());
    for (int i = 0; i < grid->count(); ++i) {
        if (auto* spacer = dynamic_cast<TitleSpacer*>(grid->itemAt(i))) {
            spacer->changeSize(room, 0, QSizePolicy::Fixed);
            grid->invalidate();
            return;
        }
    }
    // Across the first row, beside the icon and the text: it adds no height.
    grid->addItem(new TitleSpacer(room), 0, 0, 1, std::max(1, grid->columnCount()));
}

class TitleRoomFilter : public QObject {
public:
    explicit TitleRoomFilter(QObject* parent) : QObject(parent) { setObjectName(kFilterName); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Before the box's own handling, which sizes it from its layout.
        if (event->type() == QEvent::Show)
            if (auto* box = qobject_cast<QMessageBox*>(watched))
                KeepRoom(*box);
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int TitleBarWidth(const QWidget& window) {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int barHeight =
        std::max(window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window),
                 metrics.height() * 3 / 2);
    const int width = metrics.horizontalAdvance(window.windowTitle()) +
                      (kTitleBarItems + kTitleBarPadding) * barHeight;
    const QScreen* screen = window.screen();
    return screen != nullptr ? std::min(width, screen->availableGeometry().width()) : width;
}

void KeepTitlesOfMessageBoxesWhole() {
    QCoreApplication* app = QCoreApplication::instance();
    if (qobject_cast<QApplication*>(app) == nullptr || app->findChild<QObject*>(kFilterName))
        return;
    app->installEventFilter(new TitleRoomFilter(app));
}

} // namespace platformui
