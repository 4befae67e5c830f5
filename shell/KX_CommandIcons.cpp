/*
 * Draws the toolbar pictures and the program picture in code, with no image files. Four file and
 * help commands take a standard picture from the current style. Each command listed in kGlyphs is
 * drawn as a coloured text glyph. The program picture is a white K on a red rounded square. Glyphs
 * and the program picture both go through PaintedIconEngine, which calls a painting function the
 * first time a side and mode are asked for and keeps the result.
 */
#include "shell/KX_CommandIcons.h"

#include "shellcore/KX_CommandIds.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <functional>
#include <vector>

using namespace kx_cmd;

namespace {

// One command's glyph: its text, written as UTF-8, and the colour it is drawn in when enabled.
struct Glyph {
    int id;
    const char* text;
    QColor colour;
};

const Glyph kGlyphs[] = {
    {ID_FILE_PRINT, "P", QColor(60, 60, 60)},
    {ID_ADD_JOB, "+", QColor(0, 120, 0)},
    {ID_ADD_JOB_MULTI, "++", QColor(0, 120, 0)},
    {ID_RESET_JOB, "R", QColor(0, 80, 160)},
    {ID_JOB_TO_MARKER, "J\u2192", QColor(0, 80, 160)},
    {ID_MARKER_TO_JOB, "M\u2192", QColor(0, 80, 160)},
    {ID_DELETE_JOB, "\u00d7", QColor(170, 0, 0)},
    {ID_REMOVE_JOB, "\u2212", QColor(170, 0, 0)},
    {ID_WYSIWYG, "W", QColor(90, 0, 140)},
    {ID_MATERIAL_SETUP, "M", QColor(140, 80, 0)},
    {ID_SIZE_TEMPLATES, "S", QColor(140, 80, 0)},
    {ID_PLATE_SETUP, "\u25a1", QColor(60, 60, 60)},
    {ID_OPTIONS, "O", QColor(60, 60, 60)},
    {ID_SHOW_HISTORY, "H", QColor(60, 60, 60)},
    {ID_PARAM_RELOAD, "\u21b6", QColor(0, 80, 160)},
    {ID_PARAM_SAVE_MATERIAL, "\u2193", QColor(0, 80, 160)},
    {ID_JOB_TOP_LEFT, "\u231c", QColor(60, 60, 60)},
    {ID_JOB_CENTER, "\u2299", QColor(60, 60, 60)},
    {ID_ZOOM_TOOL, "Z", QColor(60, 60, 60)},
    {ID_ZOOM_IN, "+", QColor(60, 60, 60)},
    {ID_ZOOM_OUT, "\u2212", QColor(60, 60, 60)},
    {ID_CONNECT_BUTTON, "\u21c4", QColor(0, 120, 0)},
    {ID_BUTTON_START, "\u25b6", QColor(0, 120, 0)},
    {ID_BUTTON_PAUSE_START, "\u2016", QColor(160, 110, 0)},
    {ID_BUTTON_STOP, "\u25a0", QColor(170, 0, 0)},
    {ID_EXHAUST, "\u2248", QColor(0, 80, 160)},
    {ID_GRAVER_FOCUS, "F", QColor(60, 60, 60)},
    {ID_LASER_MOVE, "\u2725", QColor(60, 60, 60)},
};

// A picture painted when a size and a state of it are first asked for, then kept. The frame
// makes some forty pictures at start; the toolbars show them at one size, and most of them in
// one state only, and none of them before the window first paints.
class PaintedIconEngine final : public QIconEngine {
public:
    // Paints the picture at a size in a mode; a painter without a picture for the mode gives an
    // empty pixmap, and the style derives it from the normal one.
    using Painter = std::function<QPixmap(int size, QIcon::Mode mode)>;

    PaintedIconEngine(Painter painter, QList<QSize> sizes)
        : m_painter(std::move(painter)), m_sizes(std::move(sizes)) {}

    // The side is the shorter edge of the size asked for, so a 20×16 request paints and keeps a
    // 16-pixel square, and the state is ignored. A mode the painter leaves empty, such as Selected
    // for glyphs, is made by the style from the Normal picture of the same side.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        const int side = std::min(size.width(), size.height());
        if (side <= 0)
            return {};
        for (const Painted& painted : m_painted)
            if (painted.side == side && painted.mode == mode)
                return painted.pixmap;
        QPixmap pixmap = m_painter(side, mode);
        if (pixmap.isNull()) {
            QStyleOption option;
            pixmap = QApplication::style()->generatedIconPixmap(
                mode, m_painter(side, QIcon::Normal), &option);
        }
        // Each pair of side and mode is painted once and kept here; later requests for it return
        // the kept pixmap.
        m_painted.push_back({side, mode, pixmap});
        return pixmap;
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }
    // Reports a square of the shorter side, the same shape that pixmap paints.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return m_sizes; }
    // Never null, so QIcon treats the icon as having a picture before any has been painted.
    bool isNull() override { return false; }
    // A clone copies the painter and every picture painted so far.
    QIconEngine* clone() const override { return new PaintedIconEngine(*this); }

private:
    struct Painted {
        int side;
        QIcon::Mode mode;
        QPixmap pixmap;
    };
    Painter m_painter;
    QList<QSize> m_sizes;
    std::vector<Painted> m_painted;
};

// The side a glyph is designed for; PaintGlyph scales its font from it.
constexpr int kGlyphSize = 20;

// A glyph fills three quarters of its square, two of them half of it.
QPixmap PaintGlyph(const Glyph& glyph, int size, const QColor& colour) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setBold(true);
    const QString text = QString::fromUtf8(glyph.text);
    // At the 20-pixel design side, a single character gets a 15-pixel font and a longer text gets
    // 10 pixels; at 32 pixels these become 24 and 16. The length is counted in UTF-16 units, and
    // max keeps the font at least 1 pixel for tiny squares.
    font.setPixelSize(std::max(1, size * (text.size() > 1 ? 10 : 15) / kGlyphSize));
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, text);
    return pixmap;
}

QIcon GlyphIcon(const Glyph& glyph) {
    return QIcon(new PaintedIconEngine(
        [glyph](int size, QIcon::Mode mode) {
            // A disabled button shows its glyph in light grey, whatever its colour.
            if (mode == QIcon::Disabled)
                return PaintGlyph(glyph, size, QColor(175, 175, 175));
            // Selected and any other mode get an empty pixmap, which the engine replaces with the
            // style's version of the Normal picture.
            return mode == QIcon::Normal || mode == QIcon::Active
                       ? PaintGlyph(glyph, size, glyph.colour)
                       : QPixmap();
        },
        {QSize(kGlyphSize, kGlyphSize)}));
}

QPixmap PaintProgramIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(170, 20, 20));
    // The half-pixel inset keeps the antialiased edge inside the pixmap, and the corners round by
    // a sixth of the side.
    painter.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 6.0, size / 6.0);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(std::max(1, size * 3 / 4));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, "K");
    return pixmap;
}

} // namespace

// The standard style pictures are checked first; any other id is looked up in kGlyphs, and an id
// found in neither gives a null icon.
QIcon KX_CommandIcon(int id) {
    QStyle* style = QApplication::style();
    switch (id) {
    case ID_FILE_NEW:
        return style->standardIcon(QStyle::SP_FileIcon);
    case ID_FILE_OPEN:
        return style->standardIcon(QStyle::SP_DialogOpenButton);
    case ID_FILE_SAVE:
        return style->standardIcon(QStyle::SP_DialogSaveButton);
    case ID_APP_ABOUT:
        return style->standardIcon(QStyle::SP_MessageBoxInformation);
    default:
        break;
    }
    for (const Glyph& glyph : kGlyphs)
        if (glyph.id == id)
            return GlyphIcon(glyph);
    return {};
}

// Looks only in kGlyphs, so the four commands drawn by the style give an empty string, as does an
// unknown id.
QString KX_CommandGlyph(int id) {
    for (const Glyph& glyph : kGlyphs)
        if (glyph.id == id)
            return QString::fromUtf8(glyph.text);
    return {};
}

// Painted only for Normal and Active; the style derives the other modes. The three sizes are what
// availableSizes reports, but any square side can still be asked for.
QIcon KX_ProgramIcon() {
    return QIcon(new PaintedIconEngine(
        [](int size, QIcon::Mode mode) {
            return mode == QIcon::Normal || mode == QIcon::Active ? PaintProgramIcon(size)
                                                                  : QPixmap();
        },
        {QSize(16, 16), QSize(32, 32), QSize(48, 48)}));
}
