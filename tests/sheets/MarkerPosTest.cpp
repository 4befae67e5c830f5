// The position dialog of markers and head moves: its values in millimetres and inches, the range
// rule of OK, and the dialog driven as the user does.
#include "ModalAnswer.h"
#include "SheetsEnv.h"

#include "sheets/KX_MarkerPosDlg.h"
#include "sheets/KX_MarkerPosModel.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using Field = KX_MarkerPosModel::Field;
using kxtest::SheetsEnv;

// The plate in millimetres for every model and dialog here.
constexpr double kWidthMm = 600;
constexpr double kHeightMm = 300;

// Micrometres as the plate takes a position in millimetres.
int Um(double mm) {
    // trunc cuts toward zero, so a product a hair below a whole micrometre counts as the one
    // below: 23.622 * 25.4 = 599.9988 mm gives 599998.
    return int(std::trunc(mm * 1000.0));
}

// Each case starts from a held 20 and 30 and shows both fields before Take. Take reads both texts
// and reports the refused field with its message. In inches the range in the message is the plate
// converted and given to three decimals: 600 mm is 23.622.
TEST(MarkerPosModel, OkTakesNumbersWithinTheUsablePlate) {
    struct Case {
        bool inch;
        const char* x;
        const char* y;
        Field refused;
        const char* message; // of the refused field
        int xUm, yUm;        // taken, when nothing was refused
    };
    const char* notANumber = "Please enter a number.";
    // Blanks, letters, a second point, nan and inf all count as not a number. In inches, 23.622
    // and 11.811 give 599998 and 299999 µm because their products fall just below 600 and 300 mm.
    const Case cases[] = {
        {false, "  12.3", "45.6", Field::None, "", 12300, 45600},
        // Typed values reach the plate whole: 2.3 mm is 2300 um, not 2299.
        {false, "2.3", "0.7", Field::None, "", 2300, 700},
        {false, "0", "0", Field::None, "", 0, 0},
        {false, "600", "300", Field::None, "", 600000, 300000},
        {false, "600.01", "10", Field::X, "Please enter a number between 0 and 600.", 0, 0},
        {false, "-0.1", "10", Field::X, "Please enter a number between 0 and 600.", 0, 0},
        {false, "10", "300.1", Field::Y, "Please enter a number between 0 and 300.", 0, 0},
        {false, "10", "-1", Field::Y, "Please enter a number between 0 and 300.", 0, 0},
        {false, "abc", "10", Field::X, notANumber, 0, 0},
        {false, "", "10", Field::X, notANumber, 0, 0},
        {false, "12abc", "10", Field::X, notANumber, 0, 0},
        {false, "1.2.3", "10", Field::X, notANumber, 0, 0},
        {false, "nan", "10", Field::X, notANumber, 0, 0},
        {false, "10", "inf", Field::Y, notANumber, 0, 0},
        {false, "10", " ", Field::Y, notANumber, 0, 0},
        // Inches: 600 mm are 23.622 inches, 300 mm 11.811.
        {true, "1", "0.5", Field::None, "", 25400, 12700},
        {true, "23.622", "11.811", Field::None, "", 599998, 299999},
        {true, "23.623", "1", Field::X, "Please enter a number between 0 and 23.622.", 0, 0},
        {true, "1", "11.812", Field::Y, "Please enter a number between 0 and 11.811.", 0, 0},
        {true, "1", "x", Field::Y, notANumber, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.inch ? "inch " : "mm ") + c.x + " / " + c.y);
        KX_MarkerPosModel model(c.inch, kWidthMm, kHeightMm);
        model.SetX(20);
        model.SetY(30);
        model.ShowX();
        model.ShowY();
        const KX_MarkerPosModel::Check check = model.Take(c.x, c.y);
        EXPECT_EQ(check.field, c.refused);
        if (c.refused != Field::None) {
            EXPECT_EQ(check.message, c.message);
            // A refusal takes neither value.
            EXPECT_EQ(Um(model.GetX()), 20000);
            EXPECT_EQ(Um(model.GetY()), 30000);
            continue;
        }
        EXPECT_EQ(Um(model.GetX()), c.xUm);
        EXPECT_EQ(Um(model.GetY()), c.yUm);
    }
}

// Show rounds to the format, so 12.345 mm shows as "  12.3"; Take with that unchanged text still
// keeps 12345 µm. Each Take here follows a Show of the fields it reads.
TEST(MarkerPosModel, ValuesShowInTheDisplayUnitAndUntouchedFieldsKeepThem) {
    KX_MarkerPosModel mm(false, kWidthMm, kHeightMm);
    mm.SetX(12.345);
    mm.SetY(0);
    EXPECT_EQ(mm.ShowX(), "  12.3");
    EXPECT_EQ(mm.ShowY(), "   0.0");
    // OK without a change keeps the position to the micrometre.
    ASSERT_EQ(mm.Take("  12.3", "   0.0").field, Field::None);
    EXPECT_EQ(Um(mm.GetX()), 12345);
    // A typed value replaces it, even when it reads the same.
    mm.ShowX();
    ASSERT_EQ(mm.Take("12.3", "   0.0").field, Field::None);
    EXPECT_EQ(Um(mm.GetX()), 12300);

    // In inches 12.345 mm shows as 0.486, while GetY still returns millimetres; GetMaxX gives the
    // plate width in inches.
    KX_MarkerPosModel inch(true, kWidthMm, kHeightMm);
    inch.SetX(25.4);
    inch.SetY(12.345);
    EXPECT_EQ(inch.ShowX(), " 1.000");
    EXPECT_EQ(inch.ShowY(), " 0.486");
    EXPECT_NEAR(inch.GetY(), 12.345, 1e-9);
    EXPECT_FLOAT_EQ(inch.GetMaxX(), float(600 * 0.03937007859349251));

    // A held value off the plate is refused even untouched.
    KX_MarkerPosModel off(false, kWidthMm, kHeightMm);
    off.SetX(700);
    off.SetY(10);
    const std::string x = off.ShowX();
    EXPECT_EQ(off.Take(x, off.ShowY()).field, Field::X);
}

// Runs the dialog modally; `user` acts on it once it shows.
int RunDialog(KX_MarkerPosDlg& dialog, const std::function<void()>& user) {
    kxtest::ModalAnswers answers(
        {kxtest::Take<KX_MarkerPosDlg>([&user](KX_MarkerPosDlg&) { user(); })});
    const int result = dialog.exec();
    EXPECT_TRUE(answers.Done());
    return result;
}

// Focusing and selecting everything first makes the key clicks replace the field's text instead of
// adding to it.
void Type(QLineEdit& edit, const char* text) {
    edit.setFocus();
    edit.selectAll();
    QTest::keyClicks(&edit, QString::fromLatin1(text));
}

// A Y of 301 is refused and the dialog stays open with the refused text selected. Next, "abc" in X
// is refused while Y holds 150, and with X at 123.4 OK accepts both, so exactly two messages
// appear. The second dialog types 50 and cancels, and the values set before it remain.
TEST(MarkerPosDialog, OkOffThePlateStaysOpenAndCancelChangesNothing) {
    SheetsEnv env;
    KX_MarkerPosDlg dialog(false, kWidthMm, kHeightMm);
    dialog.SetX(20);
    dialog.SetY(20);
    auto* ok = dialog.findChild<QPushButton*>("1");
    auto* cancel = dialog.findChild<QPushButton*>("2");
    QLineEdit& x = dialog.GetEdit(Field::X);
    QLineEdit& y = dialog.GetEdit(Field::Y);
    ASSERT_TRUE(ok && cancel);
    ASSERT_EQ(x.objectName(), "1114");
    ASSERT_EQ(y.objectName(), "1115");
    bool stayedOpen = false;
    const int result = RunDialog(dialog, [&] {
        EXPECT_EQ(dialog.windowTitle(), "Position");
        EXPECT_EQ(x.text(), "  20.0");
        EXPECT_EQ(dialog.findChild<QLabel*>("1125")->text(), "mm");
        EXPECT_EQ(ok->text(), "OK");
        Type(y, "301");
        ok->click();
        stayedOpen = dialog.isVisible();
        EXPECT_EQ(env.LastMessage(), "Please enter a number between 0 and 300.");
        // The refused field is selected for typing over.
        EXPECT_EQ(y.selectedText(), "301");
        Type(x, "abc");
        Type(y, "150");
        ok->click();
        EXPECT_EQ(env.LastMessage(), "Please enter a number.");
        EXPECT_TRUE(dialog.isVisible());
        Type(x, "123.4");
        ok->click();
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(Um(dialog.GetX()), 123400);
    EXPECT_EQ(Um(dialog.GetY()), 150000);
    EXPECT_EQ(env.messages.size(), 2u);

    KX_MarkerPosDlg again(false, kWidthMm, kHeightMm);
    again.SetX(20);
    again.SetY(30);
    const int cancelled = RunDialog(again, [&] {
        Type(again.GetEdit(Field::X), "50");
        again.findChild<QPushButton*>("2")->click();
    });
    EXPECT_EQ(cancelled, QDialog::Rejected);
    EXPECT_EQ(Um(again.GetX()), 20000);
    EXPECT_EQ(Um(again.GetY()), 30000);
}

// In inches, X at 25.4 mm shows as 1.000 and both unit labels read inch. A Y of 24 inches exceeds
// 11.811 and is refused, and 2.5 inches comes back as 63.5 mm.
TEST(MarkerPosDialog, InchesShowWithTheirUnitAndComeBackInMillimetres) {
    SheetsEnv env;
    KX_MarkerPosDlg dialog(true, kWidthMm, kHeightMm);
    dialog.SetX(25.4);
    dialog.SetY(0);
    const int result = RunDialog(dialog, [&] {
        EXPECT_EQ(dialog.GetEdit(Field::X).text(), " 1.000");
        EXPECT_EQ(dialog.findChild<QLabel*>("1125")->text(), "inch");
        EXPECT_EQ(dialog.findChild<QLabel*>("1126")->text(), "inch");
        Type(dialog.GetEdit(Field::Y), "24");
        dialog.findChild<QPushButton*>("1")->click();
        EXPECT_EQ(env.LastMessage(), "Please enter a number between 0 and 11.811.");
        Type(dialog.GetEdit(Field::Y), "2.5");
        dialog.findChild<QPushButton*>("1")->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(Um(dialog.GetX()), 25400);
    EXPECT_EQ(Um(dialog.GetY()), 63500);
}

// For each unit the dialog is shown and waited on until exposed before it is measured and grabbed.
// Every label must be at least as wide as its size hint and every edit as wide as its text. The
// picture is then saved in the shots folder, which mkpath creates when absent.
TEST(MarkerPosDialog, Screenshots) {
    SheetsEnv env;
    QDir().mkpath(KORVEX_SHEETS_SHOTS);
    for (bool inch : {false, true}) {
        KX_MarkerPosDlg dialog(inch, kWidthMm, kHeightMm);
        dialog.SetX(123.4);
        dialog.SetY(56.7);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // Every text fits its control.
        for (QLabel* label : dialog.findChildren<QLabel*>())
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        for (QLineEdit* edit : dialog.findChildren<QLineEdit*>())
            EXPECT_GE(edit->width(), edit->fontMetrics().horizontalAdvance(edit->text()));
        const QString file = QString(KORVEX_SHEETS_SHOTS) +
                             (inch ? "/marker-position-inch.png" : "/marker-position-mm.png");
        EXPECT_TRUE(dialog.grab().save(file));
        dialog.close();
    }
}

} // namespace
