#pragma once

#include <string>

class QWidget;

// The label pass of the library's dialogs: the window's own text c is the section; the window's
// text and the text of every direct child that is a button (push buttons, group boxes) or a
// static text are keys in that section of the language file. A key with a text there is
// replaced by it; a missing key is added to the language file with itself as its text, so the
// file lists every key the dialog needs. Other children are left alone; a null window does
// nothing. Texts that do not fit their control get a smaller font.
void TranslateDialogTexts(QWidget* window);

// The text of a button or static control as bytes of the current code page, and back; other
// widgets have none.
std::string ZUI_ControlText(const QWidget* control);
void ZUI_SetControlText(QWidget* control, const std::string& text);
