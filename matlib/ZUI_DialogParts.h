#pragma once

#include "matlib/ZD_String.h"
#include "matlib/ZUI_Units.h"
#include "platform/CodePage.h"

#include <QString>
#include <QWidget>

// Small pieces the library's dialogs are built from.

// Places a control at a rectangle in dialog units; its control id becomes its object name, by
// which the label pass and the tests find it. Returns the control.
template <class W> W* ZUI_Place(W* widget, int id, int x, int y, int width, int height) {
    widget->setObjectName(QString::number(id));
    widget->setGeometry(ZUI_DialogRect(x, y, width, height));
    return widget;
}

// A text of the current code page for a control, and a control's text back.
inline QString ZUI_ToQString(const ZD_String& text) {
    return platform::ToQString(text.str());
}
inline ZD_String ZUI_FromQString(const QString& text) {
    return ZD_String(platform::FromQString(text));
}
