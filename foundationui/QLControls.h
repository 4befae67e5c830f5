#pragma once

#include <functional>
#include <string>

class QObject;
class QWidget;

// Controls of dialogs, bars and pages as the language texts see them: a control is a widget
// whose objectName is its numeric id; commands (QActions) carry their id the same way.

// The numeric id in the objectName; 0 when there is none.
int QLControlId(const QObject* object);

// Visits the controls below `root` depth-first in creation order (a control, the controls inside
// it, then its next sibling); widgets without an id are passed through, not visited. The walk
// stops when `visit` returns false.
void QLForEachControl(QWidget* root, const std::function<bool(QWidget*)>& visit);

// The text a control shows (its "text" property, else its "title"), as bytes of the current
// code page; empty for a widget that has neither.
std::string QLGetControlText(const QWidget* control);
void QLSetControlText(QWidget* control, const std::string& text);
