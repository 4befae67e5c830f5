#pragma once

#include "foundation/KX_COORD.h"
#include "jobs/KX_JobGeometry.h"

#include <QImage>
#include <QRect>
#include <QSize>

class CPlatteDoc;
class KX_PreviewCache;
class KX_RulerModel;
class KX_ScaledDC;
class QPainter;

// What the plate view shows besides its document: the settings it draws by and the main
// frame's state. Filled by the view for every drawing; borrowed pointers.
struct KX_PlateScene {
    const CPlatteDoc* doc = nullptr;
    KX_JobRect usable;        // the usable area of the settings (grey)
    int32_t engraverType = 0; // 2 keeps bands free at the plate's edges
    bool usesPlateOffsets = true;
    KX_COORD workingArea;   // of the engraver type, micrometres
    bool rotary = false;    // the plate burns on the rotary fixture
    bool honeycomb = false; // honeycomb table in use
    QRect client;           // the view's client area in plate pixels
    bool headShown = false; // transport open, no log pending, cross rectangle set
    KX_COORD head;
    bool showNumber = false;
    bool wysiwyg = false;
    QSize screen;
    const KX_RulerModel* topRuler = nullptr;
    const KX_RulerModel* leftRuler = nullptr;
    KX_PreviewCache* previews = nullptr;
};

// Draws a plate into a painter whose coordinates are plate pixels (the view translates it by
// its scroll position); `clip` is the area to repaint in those pixels, empty for nothing but
// the markers and snap lines. Nothing here changes the document; the rulers' capture width is
// the caller's to set.
namespace KX_PlatePainter {

// Head cross sizes, micrometres.
inline constexpr int32_t kCrossArm = 20000;
inline constexpr int32_t kCrossGap = 1500;
inline constexpr int32_t kCrossSquare = 6000;
inline constexpr int32_t kCrossStroke = 9250;
inline constexpr int kCrossThickPen = 5;

void Draw(QPainter& painter, KX_ScaledDC& dc, const KX_PlateScene& scene, const QRect& clip);
void DrawHeadCross(KX_ScaledDC& dc, const KX_COORD& head);
void DrawSnapLines(QPainter& painter, const KX_ScaledDC& dc, const KX_RulerModel& ruler,
                   const QSize& total);
void DrawMarkers(QPainter& painter, const KX_ScaledDC& dc, const CPlatteDoc& doc);

// The pictures of the rotary fixture (340 x 91) and the honeycomb table (425 x 248).
const QImage& RotaryPicture();
const QImage& HoneycombPicture();

} // namespace KX_PlatePainter
