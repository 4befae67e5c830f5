/*
 * Paints CDataGrid through grab() and checks single pixels and pixel counts against a palette of
 * unusual colours. The tests also check the states the grid passes to the test source's drawing
 * log, painting of a partial update area, the background, the text shadow and double buffering.
 * The remaining tests cover the test source's own helpers: palette mapping, the text cache and
 * marks. SavePng writes some of the images beside the executable so they can be looked at.
 */
#include "GridTestSource.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

using namespace DataGrid;

namespace {

// System colours that no default palette uses, so that every checked pixel shows which
// colour the painter took.
QPalette TestPalette() {
    QPalette pal;
    pal.setColor(QPalette::Button, QColor(0xA0, 0xB0, 0xC0));
    // Dark is the colour the pixel test expects one pixel inside a header button's right and
    // bottom edges.
    pal.setColor(QPalette::Dark, QColor(0x40, 0x50, 0x60));
    pal.setColor(QPalette::Highlight, QColor(0x12, 0x34, 0x56));
    pal.setColor(QPalette::HighlightedText, QColor(0xFE, 0xDC, 0xBA));
    return pal;
}

// The result of save is not checked; only the path is returned.
QString SavePng(const QImage& image, const char* name) {
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(name);
    image.save(path);
    return path;
}

// 5 x 5 cells of 100 x 20 with one header row and column; rows 1 and 2 selected, row 2
// current with the keyboard focus.
struct PaintHarness : GridHarness<> {
    // A 500 x 120 widget shows the header plus five rows and five columns of 100 x 20. setFocus is
    // needed for the dotted focus frame, and the test asserts it took effect.
    PaintHarness() : GridHarness<>(21, 6, 1, 1, QSize(500, 120)) {
        grid->setPalette(TestPalette());
        grid->SetSelectionMode(1 | 16, true);
        grid->SetCurrentCell({0, 1}, false, false, true, false);
        grid->SetCurrentCell({0, 2}, true, false, true, false);
        grid->setFocus();
    }
};

// Buttons have white top and left edges and black right and bottom edges, with the palette's Dark
// just inside. Grid lines in grey C0C0C0 sit on each cell's last column and last row of pixels,
// selected rows included. The focus frame alternates black and highlight pixels along its edge.
TEST(CDataGridPaint, PaintedGridAtChosenPixels) {
    PaintHarness h;
    ASSERT_TRUE(h.grid->hasFocus());
    const QImage img = h.grid->grab().toImage();
    SavePng(img, "grid_paint.png");
    const QColor face(0xA0, 0xB0, 0xC0), shadow(0x40, 0x50, 0x60), highlight(0x12, 0x34, 0x56);
    const QColor gridLine(0xC0, 0xC0, 0xC0);

    struct Pixel {
        const char* what;
        QPoint at;
        QColor color;
    };
    const Pixel pixels[] = {
        // Header button of column 0 (x 100 .. 199, y 0 .. 19).
        {"button light edge", {100, 5}, Qt::white},
        {"button top edge", {150, 0}, Qt::white},
        {"button face", {195, 3}, face},
        {"button inner shadow", {198, 10}, shadow},
        {"button inner shadow bottom", {150, 18}, shadow},
        {"button dark right edge", {199, 10}, Qt::black},
        {"button dark bottom edge", {150, 19}, Qt::black},
        // Row header button of row 3 (y 80 .. 99).
        {"row header face", {95, 83}, face},
        // Plain data cell (1, 0): x 200 .. 299, y 20 .. 39.
        {"cell background", {290, 25}, Qt::white},
        {"vertical grid line", {299, 25}, gridLine},
        {"horizontal grid line", {250, 39}, gridLine},
        // Selected rows 1 and 2.
        {"selected row 1", {290, 45}, highlight},
        {"selected row 2", {390, 65}, highlight},
        {"selection grid line", {299, 45}, gridLine},
        // The dotted focus frame around row 2 (x 100 .. 499, y 60 .. 79).
        {"focus top", {101, 60}, Qt::black},
        {"focus gap", {102, 60}, highlight},
        {"focus left", {100, 61}, Qt::black},
        {"focus right", {499, 62}, Qt::black},
        {"focus bottom", {102, 79}, Qt::black},
        {"unselected row 3", {450, 85}, Qt::white},
    };
    // Each failure message names the pixel and its coordinates.
    for (const Pixel& p : pixels)
        EXPECT_EQ(img.pixelColor(p.at), p.color) << p.what << " at " << p.at.x() << "," << p.at.y();
}

// A 16-pixel font of weight 900 makes the glyphs thick enough for more than 10 pixels to match.
// The area (102, 42) to (191, 55) lies inside column 0 of row 1, which spans y 40 to 59. Row 3 is
// checked both ways: its text is black, and none of it takes the highlight text colour.
TEST(CDataGridPaint, SelectedTextTakesTheHighlightTextColour) {
    PaintHarness h;
    h.grid->SetFont(-16, 900, false, "");
    h.source->texts = [](int, int) { return std::string(12, 'M'); };
    const QImage img = h.grid->grab().toImage();
    auto count = [&](QRect area, QColor c) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += img.pixelColor(x, y) == c;
        return n;
    };
    EXPECT_GT(count(QRect(102, 42, 90, 14), QColor(0xFE, 0xDC, 0xBA)), 10); // selected row 1
    EXPECT_GT(count(QRect(102, 82, 90, 14), Qt::black), 10);                // row 3
    EXPECT_EQ(count(QRect(102, 82, 90, 14), QColor(0xFE, 0xDC, 0xBA)), 0);
}

// With the header column drawn as plain cells, (90, 45) lies in the header cell of selected row 1.
// It stays white until a mark kind is set.
TEST(CDataGridPaint, MarkKindHighlightsTheHeaderColumnOfASelectedRow) {
    PaintHarness h;
    h.source->SetHeaderButtons(true, false); // plain header column cells
    QImage img = h.grid->grab().toImage();
    EXPECT_EQ(img.pixelColor(90, 45), Qt::white); // no mark kind: no highlight
    h.source->SetMarkKind(1);
    img = h.grid->grab().toImage();
    EXPECT_EQ(img.pixelColor(90, 45), QColor(0x12, 0x34, 0x56));
}

// The log is cleared so only this paint counts. The map keeps the last state drawn for each
// (column, row). Both a data cell and the header column cell of a selected row carry
// kStateSelected. Marked row 3 gets kStateMarked, while row 4 and the header row get no state.
TEST(CDataGridPaint, CellsGetSelectionAndMarkStates) {
    PaintHarness h;
    h.grid->Mark(3);
    h.source->drawn.clear();
    (void)h.grid->grab();
    std::map<std::pair<int, int>, int> states;
    for (const auto& d : h.source->drawn)
        states[{d.column, d.row}] = d.state;
    EXPECT_EQ((states[{0, 1}]), kStateSelected);
    EXPECT_EQ((states[{-1, 2}]), kStateSelected);
    EXPECT_EQ((states[{2, 3}]), kStateMarked);
    EXPECT_EQ((states[{2, 4}]), 0);
    EXPECT_EQ((states[{2, -1}]), 0);
}

// The 10 x 5 area at (210, 85) lies inside row 3 (y 80 to 99). Every drawn cell must belong to
// that row, although other columns of it may be drawn. The non-empty check makes the loop prove
// something.
TEST(CDataGridPaint, OnlyCellsMeetingTheUpdateAreAreDrawn) {
    PaintHarness h;
    h.source->drawn.clear();
    (void)h.grid->grab(QRect(210, 85, 10, 5));
    ASSERT_FALSE(h.source->drawn.empty());
    for (const auto& d : h.source->drawn)
        EXPECT_EQ(d.row, 3) << d.column;
}

// Three lines end at y 60 in a 200-pixel widget, so (150, 150) is empty space. (150, 45) is a data
// cell of row 1, which takes the same background.
TEST(CDataGridPaint, AreaBelowTheLastLineIsBackground) {
    GridHarness<> h(3, 3, 1, 1, QSize(300, 200));
    h.grid->SetBackgroundColor(0x00FF00); // green as 0x00BBGGRR
    const QImage img = h.grid->grab().toImage();
    EXPECT_EQ(img.pixelColor(150, 150), QColor(0, 0xFF, 0));
    EXPECT_EQ(img.pixelColor(150, 45), QColor(0, 0xFF, 0)); // unselected cell
}

// The loose red test counts the soft shadow pixels, not just pure red. Before SetTextShadowColor,
// no text in row 3 leaves red pixels.
TEST(CDataGridPaint, TextShadowOnlyOnUnselectedCells) {
    PaintHarness h;
    h.source->texts = [](int, int) { return std::string(12, 'M'); };
    auto red = [](const QImage& img, QRect area) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = img.pixelColor(x, y);
                n += c.red() > 160 && c.green() < 100 && c.blue() < 100;
            }
        return n;
    };
    EXPECT_EQ(red(h.grid->grab().toImage(), QRect(102, 82, 90, 14)), 0);
    h.grid->SetTextShadowColor(0x0000FF); // red, top byte 0: shadow on
    const QImage img = h.grid->grab().toImage();
    EXPECT_GT(red(img, QRect(102, 82, 90, 14)), 5); // row 3
    EXPECT_EQ(red(img, QRect(102, 42, 90, 14)), 0); // selected row 1
}

// Switching double buffering on must not change a single pixel.
TEST(CDataGridPaint, DoubleBufferPaintsTheSame) {
    PaintHarness h;
    const QImage direct = h.grid->grab().toImage();
    h.grid->SetDoubleBuffer(true);
    EXPECT_EQ(h.grid->grab().toImage(), direct);
}

// The source is built without a grid. Before a palette is set, MapColor returns the colour
// unchanged. After it, 0x0000F0 maps to entry 1 (0x0000FF) and 0xEEEEEE to entry 2, each returned
// as 0x01000000 plus the index. ToColor turns entry 1, 0x0000FF in BBGGRR order, back into red.
TEST(CDataGridPaint, PaletteMapsColoursToItsNearestEntry) {
    GridTestSource source(nullptr);
    EXPECT_EQ(source.MapColor(0x0000F0), 0x0000F0u);
    source.SetPalette({0x000000, 0x0000FF, 0xFFFFFF});
    EXPECT_EQ(source.MapColor(0x0000F0), 0x01000001u);
    EXPECT_EQ(source.MapColor(0xEEEEEE), 0x01000002u);
    EXPECT_EQ(source.ToColor(0x01000001), QColor(0xFF, 0, 0));
}

// The first 1000 calls fill the cache. The cache hit on (0, 0) does not save it from eviction:
// text 1001 pushes (0, 0) out, so it is fetched again with "b". (5, 0) is still cached with "a"
// until ClearTextCache.
TEST(CDataGridPaint, TextCacheKeepsTheLatestThousandTexts) {
    GridTestSource source(nullptr);
    std::string suffix = "a";
    source.texts = [&](int column, int row) {
        return std::to_string(column) + "/" + std::to_string(row) + suffix;
    };
    source.EnableTextCache(true);
    for (int i = 0; i < 1000; ++i)
        source.GetDisplayText(i, 0);
    EXPECT_EQ(source.GetCachedCount(), 1000);
    suffix = "b";
    EXPECT_EQ(source.GetDisplayText(0, 0), "0/0a"); // stale until cleared
    source.GetDisplayText(1000, 0);                 // pushes (0, 0) out
    EXPECT_EQ(source.GetCachedCount(), 1000);
    EXPECT_EQ(source.GetDisplayText(0, 0), "0/0b");
    EXPECT_EQ(source.GetDisplayText(5, 0), "5/0a");
    source.ClearTextCache();
    EXPECT_EQ(source.GetDisplayText(5, 0), "5/0b");
    source.EnableTextCache(false);
    EXPECT_FALSE(source.IsTextCacheOn());
}

// Texts are empty, so any dark pixel in column 0 comes from the mark character. ink counts pixels
// darker than grey 160 inside the cell of the given row, skipping its grid lines. Setting a mark
// kind clears the mark character to 0, and the ink disappears.
TEST(CDataGridPaint, MarkedLinesCarryTheMarkCharacterUntilAMarkKindIsSet) {
    GridHarness<> h(6, 3, 1, 1, QSize(300, 120));
    h.source->texts = [](int, int) { return std::string(); };
    h.grid->SetSelectCurrent(false);
    h.grid->Mark(2);
    auto ink = [&](int row) {
        const QImage img = h.grid->grab().toImage();
        int n = 0;
        for (int y = 20 + row * 20; y < 37 + row * 20; ++y)
            for (int x = 101; x < 198; ++x)
                n += qGray(img.pixel(x, y)) < 160;
        return n;
    };
    EXPECT_GT(ink(2), 5); // "X " before the (empty) text of column 0
    EXPECT_EQ(ink(1), 0);
    h.source->SetMarkKind(1);
    EXPECT_EQ(h.source->GetMarkChar(), 0);
    EXPECT_EQ(ink(2), 0);
}

// Mark kind 2 draws a box in the header column. Row 1 spans y 40 to 59, so its box frame runs from
// (3, 43) to (13, 53). ink counts black pixels inside the box: a tick in marked row 1 (top 43),
// none in row 2 (top 63).
TEST(CDataGridPaint, MarksAreDrawnInTheHeaderColumn) {
    GridHarness<> h(6, 3, 1, 1, QSize(300, 120));
    h.source->SetMarkKind(2);
    h.source->texts = [](int column, int) { return column < 0 ? "" : "x"; };
    h.grid->SetSelectCurrent(false);
    h.grid->Mark(1);
    const QImage img = h.grid->grab().toImage();
    SavePng(img, "grid_marks.png");
    // Check mark frame of row 1 at (3, 43) .. (13, 53): grey 0x808080.
    EXPECT_EQ(img.pixelColor(3, 43), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(img.pixelColor(13, 53), QColor(0x80, 0x80, 0x80));
    // The tick of a marked line, absent from an unmarked one.
    auto ink = [&](int top) {
        int n = 0;
        for (int y = top + 4; y < top + 10; ++y)
            for (int x = 5; x < 12; ++x)
                n += img.pixelColor(x, y) == Qt::black;
        return n;
    };
    EXPECT_GT(ink(43), 5);
    EXPECT_EQ(ink(63), 0);
}

} // namespace
