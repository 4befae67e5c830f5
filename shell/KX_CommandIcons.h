#pragma once

#include <QIcon>
#include <QString>

// The pictures of the toolbar buttons, drawn by the program: a standard picture of the style
// where one fits, else a small glyph for the command.
QIcon KX_CommandIcon(int id);

// The glyph that a command's picture shows; empty where it shows a picture of the style or none.
QString KX_CommandGlyph(int id);

// The program's own picture (windows' title bars, the About box).
QIcon KX_ProgramIcon();
