// The plate setup dialog offscreen: what it shows, what it says on a size beyond the engraver,
// and what the caller reads after OK.
#include "foundation/QLLangIni.h"
#include "jobsui/KX_PlatteSetupDlg.h"
#include "platform/MessageBox.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class PlatteSetupDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        TheLangIni().SetLanguageDir(KORVEX_SOURCE_DIR "/data/");
        TheLangIni().SetLanguage(QLLangIni::kEnglish);
        m_before = platform::SetMessageBoxHandler(
            [this](const std::string& text, const std::string&, unsigned) {
                boxes.push_back(text);
                return platform::IDOK;
            });
    }
    void TearDown() override {
        platform::SetMessageBoxHandler(m_before);
        TheLangIni().SetLanguage(QLLangIni::kNoLanguage);
    }
    KX_PlatteSetupDlg::Setup MakeSetup(int32_t unit) { return {600, 300, unit, {"Wood", "Acryl"}}; }
    template <class W> static W* Find(QWidget& dlg, int id) {
        W* w = dlg.findChild<W*>(QString::number(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    static void Type(QLineEdit* edit, const char* text) {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }

    std::vector<std::string> boxes;

private:
    platform::MessageBoxHandler m_before;
};

TEST_F(PlatteSetupDlgTest, ShowsThePlateChecksEveryKeystrokeAndGivesMillimetres) {
    KX_PlatteSetupDlg dlg(MakeSetup(0));
    KX_PlateSetupValues v;
    v.width = 700; // beyond the engraver: limited without a word
    v.height = 200;
    v.material = "Acryl";
    v.stampOrientation = 0;
    dlg.SetValues(v);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_EQ(dlg.windowTitle(), "Plate setup");
    auto* width = Find<QLineEdit>(dlg, KX_PlatteSetupDlg::IdWidth);
    auto* height = Find<QLineEdit>(dlg, KX_PlatteSetupDlg::IdHeight);
    auto* material = Find<QComboBox>(dlg, KX_PlatteSetupDlg::IdMaterial);
    EXPECT_EQ(width->text(), "600.00");
    EXPECT_EQ(height->text(), "200.00");
    EXPECT_EQ(material->currentText(), "Acryl");
    EXPECT_EQ(material->count(), 2);
    EXPECT_TRUE(boxes.empty());

    Type(width, "700");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "The engraver takes plates up to this width: 600.00 mm");
    EXPECT_EQ(width->text(), "600.00");
    Type(height, "301");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], "The engraver takes plates up to this height: 300.00 mm");
    EXPECT_EQ(height->text(), "300.00");
    Type(height, "200");
    boxes.pop_back();

    Type(width, "250");
    QTest::mouseClick(Find<QRadioButton>(dlg, KX_PlatteSetupDlg::IdLandscape), Qt::LeftButton);
    QTest::mouseClick(Find<QRadioButton>(dlg, KX_PlatteSetupDlg::IdGraveAlongX), Qt::LeftButton);
    EXPECT_EQ(boxes.size(), 1u) << "250 x 200 lying fits 600 x 300";
    // Lying, the width runs along the engraver's 300 mm: each field cut is named with its limit,
    // and the other field keeps its size.
    const struct {
        QLineEdit* typed;
        QLineEdit* kept;
        const char* told;
    } lying[] = {{width, height, "The engraver takes plates up to this width: 300.00 mm"},
                 {height, width, "The engraver takes plates up to this height: 300.00 mm"}};
    for (const auto& c : lying) {
        SCOPED_TRACE(c.told);
        const QString kept = c.kept->text();
        const QString before = c.typed->text();
        boxes.clear();
        Type(c.typed, "400");
        EXPECT_EQ(boxes, std::vector<std::string>{c.told});
        EXPECT_EQ(c.typed->text(), "300.00");
        EXPECT_EQ(c.kept->text().toDouble(), kept.toDouble());
        Type(c.typed, before.trimmed().toUtf8().constData());
    }
    boxes.clear();
    material->setCurrentIndex(0);

    QDir().mkpath(KORVEX_TEST_OUTPUT_DIR);
    dlg.grab().save(KORVEX_TEST_OUTPUT_DIR "/platte_setup.png");
    // Every text fits its control.
    for (QLabel* label : dlg.findChildren<QLabel*>()) {
        EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
    }
    for (QRadioButton* radio : dlg.findChildren<QRadioButton*>()) {
        EXPECT_LE(radio->sizeHint().width(), radio->width()) << radio->text().toStdString();
    }

    QTest::mouseClick(dlg.findChild<QPushButton*>("1"), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    const KX_PlateSetupValues& out = dlg.GetValues();
    EXPECT_FLOAT_EQ(out.width, 250);
    EXPECT_FLOAT_EQ(out.height, 200);
    EXPECT_EQ(out.orientation, 1);
    EXPECT_EQ(out.graveDirection, 1);
    EXPECT_EQ(out.stampOrientation, 0);
    EXPECT_EQ(out.material, "Wood");
}

TEST_F(PlatteSetupDlgTest, WithoutMaterialOfferedNoneAndInInches) {
    KX_PlatteSetupDlg dlg(MakeSetup(1));
    KX_PlateSetupValues v;
    v.material.clear();
    v.width = 210;
    v.height = 297;
    dlg.SetValues(v);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    auto* material = Find<QComboBox>(dlg, KX_PlatteSetupDlg::IdMaterial);
    EXPECT_EQ(material->currentText(), "(no material)");
    EXPECT_EQ(Find<QLineEdit>(dlg, KX_PlatteSetupDlg::IdWidth)->text(), " 8.268");
    EXPECT_EQ(Find<QLabel>(dlg, KX_PlatteSetupDlg::IdWidthUnit)->text(), "inch");
    EXPECT_NEAR(dlg.GetWidthMM(), 210, 1e-3);

    Type(Find<QLineEdit>(dlg, KX_PlatteSetupDlg::IdHeight), "12");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "The engraver takes plates up to this height: 11.82 inch");
    dlg.grab().save(KORVEX_TEST_OUTPUT_DIR "/platte_setup_inch.png");

    QTest::mouseClick(dlg.findChild<QPushButton*>("1"), Qt::LeftButton);
    EXPECT_EQ(dlg.GetValues().material, "");
    // The width left as shown is the plate's own, not its three decimals of an inch read back
    // (210.0072 mm); the height the check changed is read back from the edit.
    EXPECT_EQ(dlg.GetValues().width, 210.0f);
    EXPECT_NEAR(dlg.GetValues().height, (300 * KX_PlateSizeCheck::kInchPerMm + 0.01) * 25.4, 1e-3);
}

// OK refuses a size that is no number or out of range with the framework's message, keeps the
// dialog open on that edit and changes nothing; a good value then closes it.
TEST_F(PlatteSetupDlgTest, OkRefusesWhatIsNoSizeAndStaysOpen) {
    struct Case {
        const char* what;
        int32_t unit;
        int id;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"letters", 0, KX_PlatteSetupDlg::IdWidth, "abc", "Please enter a number."},
        {"empty", 0, KX_PlatteSetupDlg::IdHeight, "", "Please enter a number."},
        {"number then letters", 0, KX_PlatteSetupDlg::IdHeight, "12x", "Please enter a number."},
        {"negative height", 0, KX_PlatteSetupDlg::IdHeight, "-100",
         "Please enter a number between 1 and 300."},
        {"zero width", 0, KX_PlatteSetupDlg::IdWidth, "0",
         "Please enter a number between 1 and 600."},
        {"negative in inches", 1, KX_PlatteSetupDlg::IdWidth, "-1",
         "Please enter a number between 0.0393701 and 23.632."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        KX_PlatteSetupDlg dlg(MakeSetup(c.unit));
        KX_PlateSetupValues v;
        v.width = 210;
        v.height = 297;
        dlg.SetValues(v);
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        auto* edit = Find<QLineEdit>(dlg, c.id);
        const QString before = edit->text();
        Type(edit, c.text);
        EXPECT_TRUE(boxes.empty()) << "typing says nothing yet";
        QPushButton* ok = dlg.findChild<QPushButton*>("1");
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_EQ(boxes, std::vector<std::string>{c.message});
        EXPECT_TRUE(dlg.isVisible()) << "the dialog stays open";
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        EXPECT_TRUE(edit->hasFocus());
        EXPECT_EQ(edit->selectedText(), edit->text());

        Type(edit, before.trimmed().toLatin1().constData());
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        // Millimetres, within what three decimals of an inch keep.
        EXPECT_NEAR(dlg.GetValues().width, 210, 0.02);
        EXPECT_NEAR(dlg.GetValues().height, 297, 0.02);
    }
}

// An engraver whose usable size is no exact hundredth of a millimetre (offsets of 0.3 mm, taken
// off in single precision): a plate of the full size shows rounded up, and OK with nothing typed
// still takes it.
TEST_F(PlatteSetupDlgTest, OkTakesAFullSizePlateAsShownWhenTheUsableSizeIsNoWholeHundredth) {
    const double offset = 0.3f;
    for (int32_t unit : {0, 1}) {
        SCOPED_TRACE(unit == 0 ? "millimetres" : "inches");
        boxes.clear();
        KX_PlatteSetupDlg dlg({600 - 2 * offset, 300 - 2 * offset, unit, {"Wood"}});
        KX_PlateSetupValues v;
        v.width = 600;
        v.height = 300;
        dlg.SetValues(v);
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        QTest::mouseClick(dlg.findChild<QPushButton*>("1"), Qt::LeftButton);
        EXPECT_TRUE(boxes.empty()) << boxes.front();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_NEAR(dlg.GetValues().width, 599.4, 0.02);
        EXPECT_NEAR(dlg.GetValues().height, 299.4, 0.02);
    }
}

} // namespace
