/*
 * Tests the toolbar hosts of the main window, the toolbar glyph icons, the plate window's label
 * commands and the conversion of engraver counters into a head position. Each bar test builds a
 * QToolBar whose separators are the slots the host's SetupControls fills. The host gets a
 * KX_BarContext whose callbacks supply the active document and view, the unit, the protocol, the
 * connection, the lens list and the texts. The test then reads the host's widgets, or writes into
 * them and calls the host's apply or selection method, and checks what reached the document or the
 * callbacks. The Bars fixture shares one plate document and view. Its context lambdas read the
 * fixture's flags on every call, so a test can change them after setup.
 */
#include "PlateEnvironment.h"
#include "ScopedLocale.h"
#include "foundation/Ini.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobsui/CPlatteView.h"
#include "shell/KX_AppPlateViewEnvironment.h"
#include "shell/KX_CommandIcons.h"
#include "shell/KX_GraverControlBar.h"
#include "shell/KX_GraverFrame.h"
#include "shell/KX_JobPositionBar.h"
#include "shell/KX_LaserPositionBar.h"
#include "shell/KX_ZoomBar.h"
#include "shellcore/KX_CmdUI.h"
#include "shellcore/KX_CommandIds.h"
#include "shellcore/KX_ToolbarLayout.h"

#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QRawFont>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Builds a bar with `count` separators and then one action, "A". The separator count has to match
// the host: 6 for the job position bar, 1 for the zoom bar, 11 for the laser position bar and 18
// for the engraver control bar. The bar is a Qt child of `parent`, which deletes it.
QToolBar* BarWithSeparators(int count, QWidget* parent) {
    auto* bar = new QToolBar(parent);
    for (int i = 0; i < count; ++i) {
        bar->addSeparator();
    }
    bar->addAction("A");
    return bar;
}

// Gives the text of a line edit or a label and an empty string for any other widget, null
// included, since qobject_cast yields null for it.
QString Text(QWidget* w) {
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        return edit->text();
    }
    if (auto* label = qobject_cast<QLabel*>(w)) {
        return label->text();
    }
    return {};
}

// Fixture for the bar tests, with one 600 by 300 plate and a view of it.
class Bars : public testing::Test {
protected:
    // Declared first, so it is built before the document and destroyed after it.
    PlateEnvironment jobsEnv;
    CPlatteDoc doc;
    QWidget window;
    // Declared after `doc`, so the view, built on a reference to the document, is destroyed before
    // the document.
    std::unique_ptr<CPlatteView> view;
    // Read by `context.isInch` on each call; a test sets it before SetupControls so the first
    // values shown use it.
    bool inch = false;
    // When false, `activeView` yields null, which lets a test check a bar with a document but no
    // plate view.
    bool withView = true;
    KX_BarContext context;

    // The plate gets its size before the view is built on the document.
    void SetUp() override {
        *doc.GetPlatte().GetWidthPtr() = 600;
        *doc.GetPlatte().GetHeightPtr() = 300;
        view = std::make_unique<CPlatteView>(doc);
        // The lambdas capture `this` and read the members at call time, so later changes to `inch`
        // or `withView` take effect without rebuilding the context.
        context.activeDoc = [this] { return &doc; };
        context.activeView = [this] { return withView ? view.get() : nullptr; };
        context.isInch = [this] { return inch; };
    }
};

// --- job position --------------------------------------------------------------------------------

struct PositionCase {
    // Used as the test's name suffix by the name generator of the instantiation.
    std::string name;
    bool inch;
    // KX_JobPositionBar::TopLeft shows and takes the job's left and top edges; Centre shows and
    // takes the midpoint of the rectangle.
    int32_t reference;
    // Left, top, right, bottom in micrometres: a left edge of 12345 shows as "12.35" mm, or, in
    // inches, 25400 shows as "1.00".
    KX_JobRect job; // the one selected job
    QString shownX, shownY;
    QString typedX;  // a new X typed into the field
    // In Centre mode the new centre less half the width, so the job keeps its width.
    int32_t storedX; // the job's left edge afterwards
    // The process in a decimal-comma locale (a library may set one): no place changes.
    bool german = false;
};

// Combines the Bars fixture with the case table.
class JobPosition : public Bars, public testing::WithParamInterface<PositionCase> {};

TEST_P(JobPosition, ShowsAndTakesTheSelectedJobsPlace) {
    const PositionCase& c = GetParam();
    // Empty unless the case asks for it; when set, it holds the decimal-comma locale for the rest
    // of the test.
    std::optional<kxtest::ScopedLocale> german;
    if (c.german) {
        german.emplace("de_DE.UTF-8");
        // A machine without the German locale fails this case rather than skipping it.
        ASSERT_TRUE(german->WritesDecimalComma()) << "the de_DE.UTF-8 locale is not installed";
    }
    inch = c.inch;
    // The job is placed on the plate selected, so the bar has exactly one selected job to show.
    KX_Job* job = PlateJob(doc, "a.tsf", "1", c.job, true);
    QToolBar* bar = BarWithSeparators(6, &window);
    KX_JobPositionBar host(context);
    // Set before SetupControls, because the fields are filled from the selected job when the
    // controls are set up.
    host.SetReferenceMode(c.reference);
    host.SetupControls(bar);
    auto* x = qobject_cast<QLineEdit*>(host.GetControl(KX_JobPositionBar::XEdit));
    auto* y = qobject_cast<QLineEdit*>(host.GetControl(KX_JobPositionBar::YEdit));
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(x->text().toStdString(), c.shownX.toStdString());
    EXPECT_EQ(y->text().toStdString(), c.shownY.toStdString());
    // This context has no text lookup, so the unit labels show their text keys.
    EXPECT_EQ(Text(host.GetControl(KX_JobPositionBar::XLabel)), "X:");
    EXPECT_EQ(Text(host.GetControl(KX_JobPositionBar::XUnit)),
              c.inch ? "S_UNIT_INCH" : "S_UNIT_MM");
    // setText writes the field without the typing path; ApplyControls then reads it back.
    x->setText(c.typedX);
    host.ApplyControls();
    EXPECT_EQ(job->GetPosition().x, c.storedX);
    // Y was not edited, so the job keeps its own top edge and does not take the rounded value
    // shown.
    EXPECT_EQ(job->GetPosition().y, c.job.top);
}

// Worked examples. MillimetresCentre: the centre is (10000 + 40001) / 2 = 25000.5 µm, shown
// "25.00". Typing 100 puts the centre at 100000, and half the width of 30001 is 15000, so the left
// edge becomes 85000. InchCorner: 3.5 × 25400 = 88900. InchCentreYBetweenHundredths: the centre Y
// is (1000 + 26401) / 2 = 13700.5 µm, or 0.539 inch, shown "0.54".
INSTANTIATE_TEST_SUITE_P(
    Table, JobPosition,
    testing::Values(PositionCase{"MillimetresCorner",
                                 false,
                                 KX_JobPositionBar::TopLeft,
                                 {12345, 67890, 52345, 87890},
                                 "12.35",
                                 "67.89",
                                 "100.5",
                                 100500},
                    PositionCase{"MillimetresCentre",
                                 false,
                                 KX_JobPositionBar::Centre,
                                 {10000, 20000, 40001, 30001},
                                 "25.00",
                                 "25.00",
                                 "100",
                                 85000},
                    PositionCase{"InchCorner",
                                 true,
                                 KX_JobPositionBar::TopLeft,
                                 {25400, 50800, 50800, 76200},
                                 "1.00",
                                 "2.00",
                                 "3.5",
                                 88900},
                    PositionCase{"InchCentre",
                                 true,
                                 KX_JobPositionBar::Centre,
                                 {0, 0, 50800, 25400},
                                 "1.00",
                                 "0.50",
                                 "2",
                                 25400},
                    // The Y shown is the Y kept when X is typed.
                    PositionCase{"GermanLocale",
                                 false,
                                 KX_JobPositionBar::TopLeft,
                                 {12500, 7250, 32500, 17250},
                                 "12.50",
                                 "7.25",
                                 "20.75",
                                 20750,
                                 true},
                    PositionCase{"GermanLocaleInch",
                                 true,
                                 KX_JobPositionBar::TopLeft,
                                 {25400, 12700, 50800, 38100},
                                 "1.00",
                                 "0.50",
                                 "1.25",
                                 31750,
                                 true},
                    // A Y left as shown, which shows the place rounded, keeps the job's own
                    // place: read back it would move the job by up to 5 µm, in inches 127 µm.
                    PositionCase{"MillimetresYBetweenHundredths",
                                 false,
                                 KX_JobPositionBar::TopLeft,
                                 {12345, 67894, 52345, 87894},
                                 "12.35",
                                 "67.89",
                                 "100.5",
                                 100500},
                    PositionCase{"InchYBetweenHundredths",
                                 true,
                                 KX_JobPositionBar::TopLeft,
                                 {25400, 12345, 50800, 37745},
                                 "1.00",
                                 "0.49",
                                 "1.5",
                                 38100},
                    PositionCase{"InchCentreYBetweenHundredths",
                                 true,
                                 KX_JobPositionBar::Centre,
                                 {0, 1000, 50800, 26401},
                                 "1.00",
                                 "0.54",
                                 "2",
                                 25400},
                    // A refused entry (not a number) brings back the value shown before.
                    PositionCase{"RefusedText",
                                 false,
                                 KX_JobPositionBar::TopLeft,
                                 {5000, 6000, 15000, 16000},
                                 "5.00",
                                 "6.00",
                                 "12a",
                                 5000},
                    // A text the check lets pass that is no number moves the job nowhere, not
                    // to 0.
                    PositionCase{"LonePoint",
                                 false,
                                 KX_JobPositionBar::TopLeft,
                                 {5000, 6000, 15000, 16000},
                                 "5.00",
                                 "6.00",
                                 ".",
                                 5000},
                    PositionCase{"Emptied",
                                 true,
                                 KX_JobPositionBar::TopLeft,
                                 {25400, 12700, 50800, 38100},
                                 "1.00",
                                 "0.50",
                                 "",
                                 25400}),
    [](const testing::TestParamInfo<PositionCase>& info) { return info.param.name; });

// With two selected jobs the bar shows 0 and applies nothing.
TEST_F(Bars, JobPositionAppliesOnlyToOneSelectedJob) {
    KX_Job* a = PlateJob(doc, "a.tsf", "1", {10000, 10000, 20000, 20000}, true);
    KX_Job* b = PlateJob(doc, "b.tsf", "2", {50000, 10000, 60000, 20000}, true);
    QToolBar* bar = BarWithSeparators(6, &window);
    KX_JobPositionBar host(context);
    host.SetReferenceMode(KX_JobPositionBar::TopLeft);
    host.SetupControls(bar);
    auto* x = qobject_cast<QLineEdit*>(host.GetControl(KX_JobPositionBar::XEdit));
    EXPECT_EQ(x->text(), "0.00");
    x->setText("100");
    host.ApplyControls();
    // Neither job went to (0, 0) or anywhere else; the field shows 0 again.
    EXPECT_EQ(a->GetPosition(), (KX_COORD{10000, 10000}));
    EXPECT_EQ(b->GetPosition(), (KX_COORD{50000, 10000}));
    EXPECT_EQ(x->text(), "0.00");
    // Without a plate view the same.
    b->SetSelected(false);
    withView = false;
    x->setText("100");
    host.ApplyControls();
    EXPECT_EQ(a->GetPosition(), (KX_COORD{10000, 10000}));
}

// Focus only moves between shown widgets, so the window is shown and the test waits until it is
// exposed.
TEST_F(Bars, TabMovesBetweenFieldsWithoutWrapping) {
    PlateJob(doc, "a.tsf", "1", {10000, 10000, 20000, 20000}, true);
    window.show();
    QToolBar* bar = BarWithSeparators(6, &window);
    KX_JobPositionBar host(context);
    host.SetupControls(bar);
    bar->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWidget* x = host.GetControl(KX_JobPositionBar::XEdit);
    QWidget* y = host.GetControl(KX_JobPositionBar::YEdit);
    // The second argument picks the direction: false moves forward from X to Y, true moves
    // backward. A move past either end, or from an unknown id such as 999, returns false and
    // changes nothing.
    EXPECT_TRUE(host.MoveFocusFrom(KX_JobPositionBar::XEdit, false));
    EXPECT_TRUE(y->hasFocus());
    EXPECT_FALSE(host.MoveFocusFrom(KX_JobPositionBar::YEdit, false));
    EXPECT_TRUE(host.MoveFocusFrom(KX_JobPositionBar::YEdit, true));
    EXPECT_TRUE(x->hasFocus());
    EXPECT_FALSE(host.MoveFocusFrom(KX_JobPositionBar::XEdit, true));
    EXPECT_FALSE(host.MoveFocusFrom(999, false));
    // The unit texts are not cut.
    QWidget* unit = host.GetControl(KX_JobPositionBar::XUnit);
    EXPECT_GE(unit->width(), unit->sizeHint().width());
    // The picture of the bar is kept in the test output folder, which mkpath creates when it is
    // missing, so the bar can be looked at.
    QDir().mkpath(KORVEX_TEST_OUTPUT_DIR);
    bar->grab().save(QString(KORVEX_TEST_OUTPUT_DIR) + "/job-position-bar.png");
}

// --- zoom
// ------------------------------------------------------------------------------------------

TEST_F(Bars, ZoomListAndChoice) {
    // The zoom bar has one slot, for its combo box.
    QToolBar* bar = BarWithSeparators(1, &window);
    KX_ZoomBar host(context);
    host.SetupControls(bar);
    auto* combo = qobject_cast<QComboBox*>(host.GetControl(KX_ZoomBar::kComboId));
    ASSERT_NE(combo, nullptr);
    doc.SetZoom(100);
    // With a document open, the list starts with the current zoom, followed by the 11 fixed steps
    // from 50 to 400 %. The leading entry is selected, which is why index 0 is current.
    host.FillPercentCombo();
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) {
        items << combo->itemText(i);
    }
    EXPECT_EQ(items.join(","), "100 %,50 %,75 %,100 %,125 %,150 %,175 %,200 %,250 %,300 %,"
                               "350 %,400 %");
    EXPECT_EQ(combo->currentIndex(), 0);
    // At 400 % each entry is checked to fit the combo width, with 30 pixels kept for the arrow and
    // margins.
    doc.SetZoom(400);
    host.FillPercentCombo();
    for (int i = 0; i < combo->count(); ++i)
        EXPECT_LE(combo->fontMetrics().horizontalAdvance(combo->itemText(i)) + 30, combo->width())
            << combo->itemText(i).toStdString() << " is cut";
    // The leading entry is 400 %, so the steps run from index 1 (50 %) on, and index 8 is 250 %.
    combo->setCurrentIndex(8);
    host.ZoomSelected();
    EXPECT_EQ(doc.GetZoom(), 250);
    EXPECT_EQ(host.GetZoomPercent(), 250);

    // No plate ever: no leading entry, nothing selected.
    context.activeDoc = [] { return nullptr; };
    KX_ZoomBar empty(context);
    empty.SetupControls(BarWithSeparators(1, &window));
    empty.FillPercentCombo();
    auto* none = qobject_cast<QComboBox*>(empty.GetControl(KX_ZoomBar::kComboId));
    EXPECT_EQ(none->count(), 11);
    EXPECT_EQ(none->currentIndex(), -1);
}

// --- laser position ------------------------------------------------------------------------------

TEST(LaserPosition, UnitConversions) {
    // `toUm` false turns micrometres into the unit shown, rounded to hundredths: 12346 becomes
    // 12.35 and 12344 becomes 12.34 mm, and 25400 becomes 1.0 inch.
    const struct {
        double value;
        bool toUm;
        bool inch;
        double result;
    } cases[] = {
        {12346, false, false, 12.35},     {12344, false, false, 12.34},
        {25400, false, true, 1.0},        {12700, false, true, 0.5},
        {1000.5, true, true, 25412.7},    {1234.565, true, false, 1234.56},
        {1234.575, true, false, 1234.58},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(KX_LaserPositionBar::ToUnit(c.value, c.toUm, c.inch), c.result) << c.value;
    }
}

TEST_F(Bars, LaserPositionShowsTheHeadOfTheView) {
    // Locals captured by reference, so the changes below reach the bar on its next call.
    int protocol = 2;
    bool connected = true;
    context.protocolType = [&protocol] { return KX_ProtocolType(protocol); };
    context.isConnected = [&connected] { return connected; };
    QToolBar* bar = BarWithSeparators(11, &window);
    KX_LaserPositionBar host(context);
    host.SetupControls(bar);
    // The head starts at (2, 2) mm.
    EXPECT_EQ(Text(host.GetControl(KX_LaserPositionBar::XEdit)), "2.00");
    EXPECT_EQ(Text(host.GetControl(KX_LaserPositionBar::YEdit)), "2.00");
    EXPECT_EQ(Text(host.GetControl(KX_LaserPositionBar::ZEdit)), "0.00");
    EXPECT_TRUE(host.GetControl(KX_LaserPositionBar::XEdit)->isEnabled());
    // Protocol 2 gives no Z, so the Z field starts disabled.
    EXPECT_FALSE(host.GetControl(KX_LaserPositionBar::ZEdit)->isEnabled());
    qobject_cast<QLineEdit*>(host.GetControl(KX_LaserPositionBar::XEdit))->setText("12.5");
    qobject_cast<QLineEdit*>(host.GetControl(KX_LaserPositionBar::ZEdit))->setText("3");
    // Field values come back in micrometres: "12.5" becomes 12500.
    EXPECT_DOUBLE_EQ(host.GetX().value_or(-1), 12500);
    EXPECT_DOUBLE_EQ(host.GetZ().value_or(-1), 0); // protocol 2 has no Z
    protocol = 4;
    // The protocol is asked on each read, so the same text "3" now yields 3000.
    EXPECT_DOUBLE_EQ(host.GetZ().value_or(-1), 3000);
    // A field whose whole text is not a number has no value (the move command then moves
    // nothing instead of sending the head to 0).
    auto* y = qobject_cast<QLineEdit*>(host.GetControl(KX_LaserPositionBar::YEdit));
    // Each text here is refused: letters, an empty field, a lone point, two points, trailing
    // letters and a leading space.
    for (const char* text : {"abc", "", ".", "1.2.3", "12abc", " 5"}) {
        y->setText(text);
        EXPECT_FALSE(host.GetY().has_value()) << '"' << text << '"';
    }
    // A trailing point is accepted and reads as the whole number.
    y->setText("7.");
    EXPECT_DOUBLE_EQ(host.GetY().value_or(-1), 7000);
    // Protocol 4 is still set, so enabling gives Z its field.
    host.UpdateEnabling();
    EXPECT_TRUE(host.GetControl(KX_LaserPositionBar::ZEdit)->isEnabled());
    // Once disconnected, the position fields are disabled, X included.
    connected = false;
    host.UpdateEnabling();
    EXPECT_FALSE(host.GetControl(KX_LaserPositionBar::XEdit)->isEnabled());
}

// A decimal-comma locale in the process (a library may set one): the head's place shows with
// a point, as the move command reads it.
TEST_F(Bars, LaserPositionShowsTheHeadAsTheMoveReadsItUnderAGermanLocale) {
    KXTEST_GERMAN_NUMBERS(german);
    KX_LaserPositionBar host(context);
    host.SetupControls(BarWithSeparators(11, &window));
    EXPECT_EQ(Text(host.GetControl(KX_LaserPositionBar::XEdit)).toStdString(), "2.00");
    // Read back from the shown text, the place is the same 2000 µm, so a move with unchanged
    // fields stays where the head is.
    EXPECT_DOUBLE_EQ(host.GetX().value_or(-1), 2000);
    EXPECT_DOUBLE_EQ(host.GetY().value_or(-1), 2000);
}

} // namespace

namespace {

// Every glyph a toolbar button draws is in a font of the system, so that no button shows an empty
// box where its picture should be.
TEST(ToolbarGlyphs, EveryGlyphHasAFontThatDrawsIt) {
    // Every font family the system offers is a candidate for each glyph.
    const QStringList families = QFontDatabase::families();
    // A character counts as drawn when any family, taken in bold, supports it.
    const auto drawn = [&families](char32_t c) {
        for (const QString& family : families) {
            QFont font(family);
            font.setBold(true);
            if (QRawFont::fromFont(font).supportsCharacter(c))
                return true;
        }
        return false;
    };
    // The count makes the test fail if no button has a glyph, since the checks in the loop would
    // then pass on nothing.
    int glyphs = 0;
    for (const auto& bar : KX_ToolbarLayout::Bars()) {
        for (int id : bar.buttons) {
            const QString glyph = KX_CommandGlyph(id);
            glyphs += glyph.isEmpty() ? 0 : 1;
            // toUcs4 gives whole code points, so a character outside the basic plane is checked as
            // one character and not as two surrogates.
            for (char32_t c : glyph.toUcs4())
                EXPECT_TRUE(drawn(c)) << id << ": U+" << std::hex << unsigned(c);
        }
    }
    EXPECT_GT(glyphs, 0);
}

// A glyph button shows its glyph in colour and, disabled, in light grey; the program's picture
// offers its three sizes and is drawn at the size asked for.
TEST(ToolbarGlyphs, GlyphsDrawInColourAndDisabledInGrey) {
    // Counts the fully opaque pixels and checks each against `check`; partly transparent edge
    // pixels are left out.
    const auto inked = [](const QImage& image, auto&& check) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (const QColor c = image.pixelColor(x, y); c.alpha() == 255) {
                    EXPECT_TRUE(check(c)) << x << "," << y << ": " << c.name().toStdString();
                    ++count;
                }
        return count;
    };
    for (int id : {int(kx_cmd::ID_BUTTON_START), int(kx_cmd::ID_BUTTON_STOP)}) {
        const QIcon icon = KX_CommandIcon(id);
        ASSERT_FALSE(icon.isNull());
        // Converted to ARGB32 so that pixelColor gives comparable alpha and colour values.
        const QImage normal = icon.pixmap(20, 20).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage disabled = icon.pixmap(QSize(20, 20), QIcon::Disabled)
                                    .toImage()
                                    .convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(normal.size(), QSize(20, 20));
        // In the normal state every opaque pixel has some colour, meaning its red, green and blue
        // values are not all equal.
        EXPECT_GT(
            inked(normal, [](QColor c) { return c.red() != c.green() || c.green() != c.blue(); }),
            0);
        // In the disabled state every opaque pixel is exactly grey 175.
        EXPECT_GT(inked(disabled, [](QColor c) { return c == QColor(175, 175, 175); }), 0);
        EXPECT_EQ(icon.pixmap(40, 40).size(), QSize(40, 40));
    }
    const QIcon program = KX_ProgramIcon();
    EXPECT_EQ(program.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {48, 48}}));
    const QImage picture = program.pixmap(32, 32).toImage();
    ASSERT_EQ(picture.size(), QSize(32, 32));
    EXPECT_EQ(picture.pixelColor(3, 16), QColor(170, 20, 20));
}

// --- the plate window's own commands -------------------------------------------------------------

TEST(PlateWindow, LabelCommandsSwitchTheViewAndOfferTheOtherMode) {
    PlateEnvironment jobsEnv;
    platform::CDocTemplate plates;
    auto doc = std::make_unique<CPlatteDoc>();
    CPlatteDoc* raw = doc.get();
    // The window takes ownership of the document, so a raw pointer is kept before the move for the
    // comparison below.
    KX_GraverFrame window(std::move(doc), plates, "Plate 1");
    EXPECT_EQ(plates.GetDocuments(), std::vector<platform::CDocument*>{raw});
    // Asks the window for a command's state. OnUpdateCommand has to handle the id, and a state it
    // leaves unset counts as enabled.
    const auto enabled = [&window](int id) {
        KX_CmdUI ui(id);
        EXPECT_TRUE(window.OnUpdateCommand(ui));
        return ui.Enabled().value_or(true);
    };
    EXPECT_EQ(window.GetView().GetLabelMode(), CPlatteView::ShowName);
    // The command for the mode already shown is disabled, and the other one is offered.
    EXPECT_FALSE(enabled(kx_cmd::ID_SHOW_NAME));
    EXPECT_TRUE(enabled(kx_cmd::ID_SHOW_NUMBER));
    EXPECT_TRUE(window.OnCommand(kx_cmd::ID_SHOW_NUMBER));
    EXPECT_EQ(window.GetView().GetLabelMode(), CPlatteView::ShowNumber);
    EXPECT_TRUE(enabled(kx_cmd::ID_SHOW_NAME));
    EXPECT_FALSE(enabled(kx_cmd::ID_SHOW_NUMBER));
}

} // namespace

namespace {

TEST(HeadPosition, FromTheEngraversCounters) {
    using Counters = KX_AppPlateViewEnvironment::HeadCounters;
    using T = KX_ProtocolType;
    constexpr int32_t kWide = 759000, kHigh = 444000; // the working area
    constexpr uint32_t kAllOnes = 0xFFFFFFFF;
    // `head` and `z` start as these values in each case, so a refused reading can be seen to leave
    // both untouched.
    const KX_COORD kBefore{1234, 5678}; // the head shown before
    const struct {
        const char* name;
        Counters c;
        bool taken;
        KX_COORD head;
        double z;
    } cases[] = {
        {"Protocol2",
         {T::Type2, 1000, 2000, 50, 6.35, 200000, 0.75, 1000, 500, 0, false, 0, 0, kWide, kHigh},
         true,
         {6350 - 1000, 12700 - 500},
         0},
        {"Protocol4WithZ",
         {T::Type4, 1000, 2000, 400, 6.35, 200000, 0.75, 0, 0, 2000, false, 0, 0, kWide, kHigh},
         true,
         {6350, 12700},
         200000 - 300 - 2000},
        {"OtherProtocol",
         {T::Unknown, 1000, 2000, 50, 6.35, 200000, 0.75, 1000, 500, 0, false, 0, 0, kWide, kHigh},
         true,
         {-1000, -500},
         0},
        // With the rotary fixture y follows the cylinder and takes no offset.
        {"Rotary",
         {T::Type2, 0, 1000, 0, 10.0, 200000, 0.75, 0, 500, 0, true, 0.01, 80.0f, kWide, kHigh},
         true,
         {0, 8000},
         0},
        // Truncation toward zero of negative results.
        {"Negative",
         {T::Type2, 1, 1, 0, 0.9, 200000, 0.75, 1, 1, 0, false, 0, 0, kWide, kHigh},
         true,
         {-1, -1},
         0},
        // The edges of the working area are on it; a step beyond, or counts of all ones, are
        // not, and leave the head and Z shown before.
        {"AreaEdges",
         {T::Type2, 759, 444, 0, 1000.0, 200000, 0.75, 0, 0, 0, false, 0, 0, kWide, kHigh},
         true,
         {kWide, kHigh},
         0},
        {"BeyondTheWidth",
         {T::Type2, 760, 0, 0, 1000.0, 200000, 0.75, 0, 0, 0, false, 0, 0, kWide, kHigh},
         false,
         kBefore,
         -1},
        {"BeyondTheHeight",
         {T::Type4, 0, 445, 0, 1000.0, 200000, 0.75, 0, 0, 0, false, 0, 0, kWide, kHigh},
         false,
         kBefore,
         -1},
        {"AllOnes",
         {T::Type4, kAllOnes, kAllOnes, kAllOnes, 6.35, 200000, 0.75, 0, 0, 0, false, 0, 0, kWide,
          kHigh},
         false,
         kBefore,
         -1},
        // Offsets far out of their range would carry the point out of plate coordinates.
        {"OffsetBeyondPlateCoordinates",
         {T::Type2, 0, 0, 0, 6.35, 200000, 0.75, INT32_MIN, 0, 0, false, 0, 0, kWide, kHigh},
         false,
         kBefore,
         -1},
        {"RotaryBeyondPlateCoordinates",
         {T::Type2, 0, 1000, 0, 10.0, 200000, 0.75, 0, 0, 0, true, 1e6, 1e6f, kWide, kHigh},
         false,
         kBefore,
         -1},
    };
    // Worked values. Protocol2: 1000 × 6.35 − 1000 = 5350 and 2000 × 6.35 − 500 = 12200, with Z 0.
    // Protocol4WithZ: Z = 200000 − 400 × 0.75 − 2000 = 197700. An unknown protocol keeps only the
    // negated offsets. AreaEdges: 759 × 1000.0 = 759000 equals the width and is taken, while 760
    // is not.
    for (const auto& c : cases) {
        KX_COORD head = kBefore;
        double z = -1;
        EXPECT_EQ(KX_AppPlateViewEnvironment::HeadFromCounters(c.c, head, z), c.taken) << c.name;
        EXPECT_EQ(head, c.head) << c.name;
        EXPECT_DOUBLE_EQ(z, c.z) << c.name;
    }
}

} // namespace

namespace {

// The bar holds 7 actions followed by 11 separators, 18 entries in all, and the host puts its
// controls in place of some of the separators.
TEST(GraverControl, LampsAndTextsInTheirPlaces) {
    QWidget window;
    auto* bar = new QToolBar(&window);
    for (int i = 0; i < 7; ++i) {
        bar->addAction(QString::number(i));
    }
    for (int i = 0; i < 11; ++i) {
        bar->addSeparator();
    }
    KX_BarContext context;
    KX_GraverControlBar host(context);
    host.SetupControls(bar);
    // Before any status arrives, the first lamp starts dark and the filter lamp in alarm.
    EXPECT_EQ(host.GetLampImage(KX_GraverControlBar::Lamp1), KX_GraverControlBar::Dark);
    EXPECT_EQ(host.GetLampImage(KX_GraverControlBar::FilterLamp), KX_GraverControlBar::Alarm);
    EXPECT_TRUE(host.SetLampImage(KX_GraverControlBar::ExhaustLamp, KX_GraverControlBar::Fine));
    EXPECT_EQ(host.GetLampImage(KX_GraverControlBar::ExhaustLamp), KX_GraverControlBar::Fine);
    // An unknown image number such as 4711, or an id past the information text, is refused and
    // leaves the lamp as it was.
    EXPECT_FALSE(host.SetLampImage(KX_GraverControlBar::ExhaustLamp, 4711));
    EXPECT_FALSE(host.SetLampImage(KX_GraverControlBar::InfoText + 1, KX_GraverControlBar::Fine));
    // Without a text lookup the label shows its key, followed by the colon and space the bar adds.
    EXPECT_EQ(Text(host.GetControl(KX_GraverControlBar::ReadyLabel)), "S_Ready: ");
    for (int32_t id : {KX_GraverControlBar::ReadyLabel, KX_GraverControlBar::FilterLabel,
                       KX_GraverControlBar::InfoLabel}) {
        QWidget* label = host.GetControl(id);
        EXPECT_GE(label->width(), label->sizeHint().width()) << id << " is cut";
    }
    host.SetInformation("Plate ready");
    EXPECT_EQ(Text(host.GetControl(KX_GraverControlBar::InfoText)), "Plate ready");
    EXPECT_EQ(host.GetControl(KX_GraverControlBar::InfoText)->toolTip(), "Plate ready");
    // The controls stand where the separators 7, 8, 10, 11, 12, 13, 15 and 16 stood.
    const QList<QAction*> actions = bar->actions();
    ASSERT_EQ(actions.size(), 18);
    const std::pair<int, int32_t> places[] = {{7, 174},  {8, 175},  {10, 173}, {11, 176},
                                              {12, 172}, {13, 177}, {15, 179}, {16, 1056}};
    for (const auto& [index, id] : places) {
        // Each placed control's action carries the control's id as its object name.
        EXPECT_EQ(actions[index]->objectName(), QString::number(id)) << index;
    }
    EXPECT_TRUE(actions[9]->isSeparator());
    EXPECT_TRUE(actions[14]->isSeparator());
    // Sized to its hint before the picture is taken, so the whole bar is in it.
    bar->resize(bar->sizeHint());
    QDir().mkpath(KORVEX_TEST_OUTPUT_DIR);
    bar->grab().save(QString(KORVEX_TEST_OUTPUT_DIR) + "/engraver-control-bar.png");
}

// With the English language file every label of the bar reads as a word, never as its key.
TEST(GraverControl, LabelsReadTheEnglishFile) {
    const std::string file = std::string(KORVEX_SOURCE_DIR) + "/data/english.ini";
    // The file is opened before the lookup below reads it, and it is closed at the end of the
    // test.
    ASSERT_NE(IniOpen(file.c_str(), nullptr, 1, true), nullptr);
    QWidget window;
    auto* bar = BarWithSeparators(18, &window);
    KX_BarContext context;
    // The key is also the default, so a missing entry would show its key and fail the comparison.
    context.text = [&file](const std::string& section, const std::string& key) {
        char value[256] = "";
        IniGetString(section.c_str(), key.c_str(), key.c_str(), value, sizeof value, file.c_str());
        return std::string(value);
    };
    KX_GraverControlBar host(context);
    host.SetupControls(bar);
    const std::pair<int32_t, const char*> labels[] = {
        {KX_GraverControlBar::ReadyLabel, "Exhaust: "},
        {KX_GraverControlBar::FilterLabel, "Filter: "},
        {KX_GraverControlBar::InfoLabel, "Information: "}};
    for (const auto& [id, text] : labels)
        EXPECT_EQ(Text(host.GetControl(id)), text) << id;
    // The lamps say what their colours mean: a grey exhaust lamp is an exhaust switched off, not
    // an engraver that is not ready.
    EXPECT_EQ(host.GetControl(KX_GraverControlBar::ExhaustLamp)->toolTip(),
              "Green: the exhaust runs and is ready. Grey: the exhaust is off (as while the "
              "engraver waits) or not ready.");
    EXPECT_EQ(host.GetControl(KX_GraverControlBar::FilterLamp)->toolTip(),
              "Green: the filter is fine. Grey: the filter is full.");
    IniClose(file.c_str());
}

} // namespace

namespace {

// The lens list, the current lens and the selection come only from the context callbacks.
TEST(LaserPosition, LensListAndChoice) {
    QWidget window;
    auto* bar = BarWithSeparators(11, &window);
    std::vector<int> chosen;
    int current = 1;
    KX_BarContext context;
    context.lensFocalInches = [] { return std::vector<double>{1.5, 2.0, 4.04}; };
    context.lensIndex = [&current] { return current; };
    context.selectLens = [&chosen](int position) { chosen.push_back(position); };
    KX_LaserPositionBar host(context);
    host.SetupControls(bar);
    auto* combo = qobject_cast<QComboBox*>(host.GetControl(KX_LaserPositionBar::LensCombo));
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 3);
    // Each focal length shows with one decimal after a leading space, so 4.04 appears as " 4.0".
    EXPECT_EQ(combo->itemText(0), " 1.5 S_UNIT_INCH");
    EXPECT_EQ(combo->itemText(2), " 4.0 S_UNIT_INCH");
    for (int i = 0; i < combo->count(); ++i)
        EXPECT_LE(combo->fontMetrics().horizontalAdvance(combo->itemText(i)) + 30, combo->width())
            << "cut: " << combo->itemText(i).toStdString();
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(host.GetLensIndex(), 1);
    combo->setCurrentIndex(2);
    // LensSelected passes the combo's position to `selectLens`, and GetLensIndex follows the
    // combo.
    host.LensSelected();
    EXPECT_EQ(chosen, std::vector<int>{2});
    EXPECT_EQ(host.GetLensIndex(), 2);
    // A lens index beyond the list selects nothing.
    current = 7;
    // SelectCurrentLens reads the index again from the context.
    host.SelectCurrentLens();
    EXPECT_EQ(combo->currentIndex(), -1);
}

} // namespace
