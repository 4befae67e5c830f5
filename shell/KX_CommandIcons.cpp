#include "shell/KX_CommandIcons.h"

#include "shellcore/KX_CommandIds.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

using namespace kx_cmd;

namespace {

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

QPixmap Paint(const Glyph& glyph, const QColor& colour) {
    constexpr int kSize = 20;
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(QString::fromUtf8(glyph.text).size() > 1 ? 10 : 15);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QString::fromUtf8(glyph.text));
    return pixmap;
}

QIcon Draw(const Glyph& glyph) {
    // A disabled button shows its glyph in light grey, whatever its colour.
    QIcon icon(Paint(glyph, glyph.colour));
    icon.addPixmap(Paint(glyph, QColor(175, 175, 175)), QIcon::Disabled);
    return icon;
}

} // namespace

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
            return Draw(glyph);
    return {};
}

QString KX_CommandGlyph(int id) {
    for (const Glyph& glyph : kGlyphs)
        if (glyph.id == id)
            return QString::fromUtf8(glyph.text);
    return {};
}

QIcon KX_ProgramIcon() {
    QIcon icon;
    for (int size : {16, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(170, 20, 20));
        painter.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 6.0, size / 6.0);
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(size * 3 / 4);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(pixmap.rect(), Qt::AlignCenter, "K");
        icon.addPixmap(pixmap);
    }
    return icon;
}
