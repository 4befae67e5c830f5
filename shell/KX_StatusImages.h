#pragma once

#include <QPixmap>

// The pictures of the engraver control bar's indicators, drawn in code.
namespace kx_status {

// Indicator statics: lamps 174 and 175, exhaust ready 176, filter 177.
enum Indicator : int { kLamp1 = 174, kLamp2 = 175, kExhaustReady = 176, kFilter = 177 };
// Pictures: 130 alarm (red), 131 fine (green), 189 lamp lit, 190 lamp dark.
enum Image : int { kImageAlarm = 130, kImageOk = 131, kImageLit = 189, kImageDark = 190 };
inline constexpr int kImageSize = 20;

} // namespace kx_status

QPixmap KX_StatusImage(int image);
