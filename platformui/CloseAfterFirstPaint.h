#pragma once

class QWidget;

namespace platformui {

// Closes `window` as soon as it has painted for the first time (it or any widget in it): a start
// measured to that point is a start the user sees. Start-up timing only.
void CloseAfterFirstPaint(QWidget* window);

} // namespace platformui
