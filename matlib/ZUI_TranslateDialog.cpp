/*
 * Replaces a dialog's caption and its direct button, group-box and label texts with texts from the
 * language file, using the caption as section and each current text as key. A key with no text is
 * written to the file with itself as value. Every such control then gets a font small enough for
 * its text.
 */
#include "matlib/ZUI_TranslateDialog.h"

#include "matlib/KX_LangFile.h"
#include "platform/CodePage.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>

namespace {

constexpr int kSmallestPixelSize = 7;

bool IsButtonOrStatic(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QGroupBox*>(w) ||
           qobject_cast<const QLabel*>(w);
}

void WriteMissingText(const std::string& section, const std::string& key) {
    KX_LangFile().WriteString(section, key, key);
}

// The width a control's text needs on one line.
int TextWidth(const QWidget* control, const QFont& font) {
    const QString text = platform::ToQString(ZUI_ControlText(control));
    int width = 0;
    for (const QString& line : text.split('\n'))
        width = std::max(width, QFontMetrics(font).horizontalAdvance(line));
    return width;
}

// The room a control leaves its text.
int TextRoom(const QWidget* control) {
    if (qobject_cast<const QGroupBox*>(control))
        return control->width() - 16;
    if (qobject_cast<const QAbstractButton*>(control))
        return control->width() - 6;
    return control->width() - 2;
}

// A text too long for its control gets a smaller font, down to a size that stays readable.
void FitText(QWidget* control) {
    QFont font = control->font();
    if (font.pixelSize() <= 0)
        font.setPixelSize(QFontMetrics(font).height() - 2);
    // One pixel per step, until the widest line fits or the size reaches 7.
    while (TextWidth(control, font) > TextRoom(control) && font.pixelSize() > kSmallestPixelSize)
        font.setPixelSize(font.pixelSize() - 1);
    // The font is set only when it changed, so a control whose text fits keeps the font it had.
    if (font.pixelSize() != control->font().pixelSize())
        control->setFont(font);
}

} // namespace

std::string ZUI_ControlText(const QWidget* control) {
    if (auto* button = qobject_cast<const QAbstractButton*>(control))
        return platform::FromQString(button->text());
    if (auto* group = qobject_cast<const QGroupBox*>(control))
        return platform::FromQString(group->title());
    if (auto* label = qobject_cast<const QLabel*>(control))
        return platform::FromQString(label->text());
    return {};
}

void ZUI_SetControlText(QWidget* control, const std::string& text) {
    const QString q = platform::ToQString(text);
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(q);
    else if (auto* group = qobject_cast<QGroupBox*>(control))
        group->setTitle(q);
    else if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(q);
}

void TranslateDialogTexts(QWidget* window) {
    if (!window)
        return;
    KX_LangFile lang;
    const std::string caption = platform::FromQString(window->windowTitle());
    const ZD_String title = lang.ReadString(caption, caption, "");
    if (!title.IsEmpty())
        window->setWindowTitle(platform::ToQString(title.str()));
    else
        WriteMissingText(caption, caption);
    // children() lists only direct children, so controls inside a group box or another widget are
    // left as they are.
    for (QObject* child : window->children()) {
        auto* control = qobject_cast<QWidget*>(child);
        if (!control || !IsButtonOrStatic(control))
            continue;
        // The current text is the key, so the texts must still be keys when this runs; a second
        // call would look up the translated texts.
        const std::string key = ZUI_ControlText(control);
        const ZD_String text = lang.ReadString(caption, key, "");
        if (!text.IsEmpty())
            ZUI_SetControlText(control, text.str());
        else
            WriteMissingText(caption, key);
        FitText(control);
    }
}
