// The size-template dialog in this process: New, rename, Delete and the spin limits; nothing is
// written before OK.
#include "matlib/ZUI_SizeTemplateDlg.h"
#include "matlib/ZUI_UpDown.h"
#include "platform/MessageBox.h"
#include "platformui/QtMessageBox.h"

#include "FieldBox.h"
#include "MatDlgEnv.h"
#include "ModalAnswer.h"
#include "NumberTyping.h"
#include "ScopedLocale.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace kxtest;

struct SizeDlgFixture : ::testing::Test {
    std::unique_ptr<MatlibEnv> env;
    std::unique_ptr<ZUI_SizeTemplateDlg> dlg;
    std::vector<std::string> boxes;

    void SetUp() override {
        platform::SetMessageBoxHandler(
            [this](const std::string& text, const std::string&, unsigned) {
                boxes.push_back(text);
                return platform::IDOK;
            });
    }
    void TearDown() override {
        dlg.reset();
        platform::SetMessageBoxHandler(nullptr);
    }
    void Open(const std::string& templates, const std::string& settings = "") {
        dlg.reset();
        env.reset();
        env = std::make_unique<MatlibEnv>(DialogSettings() + settings);
        WriteFile(env->ProgramFile("english.ini"), EnglishTexts());
        WriteFile(env->ProgramFile("KXTEMPLATE.INI"), templates);
        dlg = std::make_unique<ZUI_SizeTemplateDlg>();
        dlg->show();
        dlg->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    }
    template <class W = QWidget> W* Control(int id) {
        return dlg->findChild<W*>(QString::number(id));
    }
    void Click(int id) { QTest::mouseClick(Control(id), Qt::LeftButton); }
    QComboBox* Names() { return Control<QComboBox>(ZUI_SizeTemplateDlg::IdName); }
    std::string Templates() { return ReadFile(env->ProgramFile("KXTEMPLATE.INI")); }
};

std::string ThreeTemplates() {
    return "[ZDSIZETEMPLATE]\r\nSIZETEMPLATECOUNT=3\r\n"
           "SIZETEMPLATE[1].Name=B\r\nSIZETEMPLATE[1].Height=10\r\nSIZETEMPLATE[1].Width=20\r\n"
           "SIZETEMPLATE[2].Name=A\r\nSIZETEMPLATE[2].Height=30\r\nSIZETEMPLATE[2].Width=40\r\n"
           "SIZETEMPLATE[3].Name=C\r\nSIZETEMPLATE[3].Height=50\r\nSIZETEMPLATE[3].Width=60\r\n";
}

// Delete removes the current template and the entry at the same place of the sorted list
// becomes current (the last one when the place is gone); the last entry cannot be deleted.
TEST_F(SizeDlgFixture, DeleteKeepsThePlaceAndRefusesTheLastTemplate) {
    Open(ThreeTemplates());
    const std::string before = Templates();
    EXPECT_EQ(Names()->currentText(), "B");
    Click(ZUI_SizeTemplateDlg::IdDelete); // B at place 1 of A, B, C: C follows
    EXPECT_EQ(Names()->currentText(), "C");
    EXPECT_EQ(dlg->GetWidth(), 60.0);
    Click(ZUI_SizeTemplateDlg::IdDelete); // C was last: A follows
    EXPECT_EQ(Names()->currentText(), "A");
    EXPECT_TRUE(boxes.empty());
    Click(ZUI_SizeTemplateDlg::IdDelete);
    EXPECT_EQ(boxes, std::vector<std::string>{"This size template cannot be deleted."});
    EXPECT_EQ(dlg->GetTemplates().GetCount(), 1);
    EXPECT_EQ(Templates(), before); // nothing written before OK
    Click(ZUI_SizeTemplateDlg::IdOk);
    EXPECT_NE(Templates().find("SIZETEMPLATECOUNT=1"), std::string::npos);
    EXPECT_EQ(Templates().find("SIZETEMPLATE[2]"), std::string::npos);
}

// Without templates the dialog starts with a new unnamed one; a name typed becomes the
// template's when the box loses the focus; Cancel writes nothing.
TEST_F(SizeDlgFixture, NewTemplatesAreNamedInTheBox) {
    Open("");
    EXPECT_EQ(dlg->GetTemplates().GetCount(), 1);
    EXPECT_EQ(dlg->GetName(), "");
    QTest::keyClicks(Names()->lineEdit(), "Sign");
    Control<QLineEdit>(ZUI_SizeTemplateDlg::IdWidth)->setFocus();
    EXPECT_EQ(dlg->GetName(), "Sign");
    Click(ZUI_SizeTemplateDlg::IdCancel);
    EXPECT_EQ(dlg->GetResult(), 0);
    EXPECT_EQ(Templates(), "");

    Open("");
    Click(ZUI_SizeTemplateDlg::IdOk);
    EXPECT_EQ(dlg->GetResult(), 1);
    EXPECT_NE(Templates().find("SIZETEMPLATECOUNT=1"), std::string::npos);
    EXPECT_NE(Templates().find("SIZETEMPLATE[1].Name="), std::string::npos);
}

// Spin clicks step by 0.1 mm (0.005 inch) and wrap between 0 and the laser's maximum.
TEST_F(SizeDlgFixture, SpinWrapsBetweenZeroAndTheMaximum) {
    struct Case {
        const char* useInch;
        int width;
        const char* down;
        const char* up;
    } cases[] = {{"0", 20, "19.9", "20"}, {"1", 0, "23.622", "0"}};
    for (const Case& c : cases) {
        Open("[ZDSIZETEMPLATE]\r\nSIZETEMPLATECOUNT=1\r\nSIZETEMPLATE[1].Name=X\r\n"
             "SIZETEMPLATE[1].Width=" +
                 std::to_string(c.width) + "\r\n",
             std::string("[UserSetup]\r\nUseInch=") + c.useInch + "\r\n");
        auto* spin = Control<ZUI_UpDown>(ZUI_SizeTemplateDlg::IdWidthSpin);
        auto* width = Control<QLineEdit>(ZUI_SizeTemplateDlg::IdWidth);
        spin->DownButton()->click();
        EXPECT_EQ(width->text().toStdString(), c.down) << c.useInch;
        spin->UpButton()->click();
        EXPECT_EQ(width->text().toStdString(), c.up) << c.useInch;
    }
}

// A decimal-comma locale in the process (the program that loads the library may set one)
// changes no size: the dialog shows the templates as they are, OK writes them with a point, and
// the dialog opened again reads the same sizes.
TEST_F(SizeDlgFixture, SizesKeepTheirDecimalsUnderAGermanLocale) {
    KXTEST_GERMAN_NUMBERS(german);
    Open("[ZDSIZETEMPLATE]\r\nSIZETEMPLATECOUNT=2\r\n"
         "SIZETEMPLATE[1].Name=Sign\r\nSIZETEMPLATE[1].Height=7.25\r\n"
         "SIZETEMPLATE[1].Width=12.5\r\n"
         "SIZETEMPLATE[2].Name=Tag\r\nSIZETEMPLATE[2].Height=0.375\r\n"
         "SIZETEMPLATE[2].Width=99.75\r\n");
    const struct {
        const char* name;
        double width, height;
        const char* widthLine;
        const char* heightLine;
    } sizes[] = {
        {"Sign", 12.5, 7.25, "SIZETEMPLATE[1].Width=12.500000", "SIZETEMPLATE[1].Height=7.250000"},
        {"Tag", 99.75, 0.375, "SIZETEMPLATE[2].Width=99.750000", "SIZETEMPLATE[2].Height=0.375000"},
    };
    for (int open = 1; open <= 2; ++open) {
        SCOPED_TRACE(open == 1 ? "as given" : "as written by OK");
        EXPECT_EQ(Control<QLineEdit>(ZUI_SizeTemplateDlg::IdWidth)->text().toStdString(), "12.5");
        EXPECT_EQ(Control<QLineEdit>(ZUI_SizeTemplateDlg::IdHeight)->text().toStdString(), "7.25");
        ASSERT_EQ(dlg->GetTemplates().GetCount(), 2);
        for (int i = 1; i <= 2; ++i) {
            const ZD_SizeTemplate& t = dlg->GetTemplates().GetAt(i);
            EXPECT_EQ(t.m_name.str(), sizes[i - 1].name);
            EXPECT_DOUBLE_EQ(t.m_width, sizes[i - 1].width) << sizes[i - 1].name;
            EXPECT_DOUBLE_EQ(t.m_height, sizes[i - 1].height) << sizes[i - 1].name;
        }
        Click(ZUI_SizeTemplateDlg::IdOk);
        const std::string saved = Templates();
        for (const auto& size : sizes)
            for (const char* line : {size.widthLine, size.heightLine})
                EXPECT_NE(saved.find(line), std::string::npos) << line << " in\n" << saved;
        if (open == 1)
            Open(saved);
    }
}

// A decimal comma typed into the width, under the "C" locale and a German user's, whose keypad
// types one: it is the decimal point and shows as one. A text that is still no number is
// refused with a message and the width stays; a negative width is taken as typed.
TEST_F(SizeDlgFixture, ACommaIsTheDecimalPointOfTheSizes) {
    using kxtest::kRefused;
    const kxtest::TypingResults widths{kRefused, kRefused, kRefused, kRefused, kRefused,
                                       -0.5,     2.5,      2.5,      2.5};
    const std::string sign = "[ZDSIZETEMPLATE]\r\nSIZETEMPLATECOUNT=1\r\n"
                             "SIZETEMPLATE[1].Name=Sign\r\nSIZETEMPLATE[1].Height=7.25\r\n"
                             "SIZETEMPLATE[1].Width=12.5\r\n";
    kxtest::ForEachTypingInEachLocale([&](size_t i, const kxtest::Typing& typing) {
        Open(sign);
        auto* width = Control<QLineEdit>(ZUI_SizeTemplateDlg::IdWidth);
        EXPECT_EQ(kxtest::TypeOver(*width, typing.keys), typing.shown);
        boxes.clear();
        Click(ZUI_SizeTemplateDlg::IdOk);
        // A refusal puts the width shown before back into the field, which OK then takes.
        EXPECT_FALSE(dlg->isVisible()) << (boxes.empty() ? "" : boxes.back());
        EXPECT_DOUBLE_EQ(dlg->GetTemplates().GetAt(1).m_width, widths[i].value_or(12.5));
        if (widths[i])
            EXPECT_TRUE(boxes.empty()) << boxes.front();
        else
            EXPECT_EQ(boxes, std::vector<std::string>{"Please enter a number."});
    });
}

// Letters typed into a size and Tab, with the boxes drawn: one box, over the dialog (which keeps
// itself on top) and in its layer; answered, the field that was left has the focus again. The
// box taking the keyboard from the dialog is no second leaving of a field.
TEST_F(SizeDlgFixture, LettersInASizeBringOneBoxOverTheDialog) {
    platform::SetMessageBoxHandler(nullptr);
    platform::SetMessageBoxPresenter(platformui::ShowQtMessageBox);
    for (int id : {ZUI_SizeTemplateDlg::IdWidth, ZUI_SizeTemplateDlg::IdHeight}) {
        SCOPED_TRACE(id);
        Open(ThreeTemplates());
        auto* field = Control<QLineEdit>(id);
        const kxtest::FieldBox box = kxtest::LettersAndTab(*field, "2a5");
        EXPECT_TRUE(box.came);
        EXPECT_TRUE(box.keyboard);
        EXPECT_EQ(box.text, "Please enter a number.");
        EXPECT_EQ(box.parent, dlg.get());
        EXPECT_TRUE(box.onTop);
        // The dialog's focus, which it has again when it is active again.
        EXPECT_EQ(dlg->focusWidget(), field);
    }
    platform::SetMessageBoxPresenter({});
}

} // namespace
