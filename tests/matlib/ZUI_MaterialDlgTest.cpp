// The material dialog in this process, on a global cursor that each test makes the way loading
// the library does; message boxes are recorded and answered with OK.
#include "matlib/ZUI_MaterialDlg.h"
#include "components/grid/CDataGridEdit.h"
#include "matlib/KVMatDlgState.h"
#include "matlib/ZD_MaterialNameFile.h"
#include "matlib/ZUI_MaterialGrid.h"
#include "matlib/ZUI_MaterialGridSource.h"
#include "matlib/ZUI_UpDown.h"
#include "platform/MessageBox.h"
#include "platformui/QtMessageBox.h"

#include "FieldBox.h"
#include "MatDlgEnv.h"
#include "ModalAnswer.h"
#include "NumberTyping.h"
#include "ScopedLocale.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

std::unique_ptr<ZD_MaterialNameFile> theCursor;

} // namespace

ZD_MaterialNameFile& kvmat::GlobalCursor() {
    return *theCursor;
}

namespace {

using namespace kxtest;

struct MaterialDlgFixture : ::testing::Test {
    std::unique_ptr<MatlibEnv> env;
    std::vector<std::string> boxes;
    std::unique_ptr<ZUI_MaterialDlg> dlg;

    void SetUp() override {
        platform::SetMessageBoxHandler(
            [this](const std::string& text, const std::string&, unsigned style) {
                boxes.push_back(text + ((style & platform::MB_ICONSTOP) ? " [stop]" : ""));
                return platform::IDOK;
            });
    }
    void TearDown() override {
        dlg.reset();
        theCursor.reset();
        kvmat::DialogOpen() = false;
        platform::SetMessageBoxHandler(nullptr);
    }
    // Settings, template file, material file; then the library's cursor and the dialog.
    void Open(const std::string& materials, const std::string& extra = "",
              const std::string& language = "", const std::string& laser = "Lasertype_Prim=CO2\r\n",
              const char* fileName = "KXMaterial.dat") {
        dlg.reset();
        theCursor.reset();
        env.reset();
        env = std::make_unique<MatlibEnv>(DialogSettings(laser) + extra);
        CopyTemplateFile(*env);
        m_fileName = fileName;
        WriteFile(env->ProgramFile(m_fileName), materials);
        WriteFile(env->ProgramFile("english.ini"), language.empty() ? EnglishTexts() : language);
        theCursor = std::make_unique<ZD_MaterialNameFile>();
        dlg = std::make_unique<ZUI_MaterialDlg>();
        dlg->show();
        dlg->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    }
    std::string File() { return ReadFile(env->ProgramFile(m_fileName)); }
    std::string m_fileName;
    template <class W = QWidget> W* Control(int id) {
        return dlg->findChild<W*>(QString::number(id));
    }
    QComboBox* NameBox() { return Control<QComboBox>(ZUI_MaterialDlg::IdName); }
    QStringList Entries() {
        QStringList list;
        for (int i = 0; i < NameBox()->count(); ++i)
            list << NameBox()->itemText(i);
        return list;
    }
    void Click(int id) { QTest::mouseClick(Control(id), Qt::LeftButton); }
    // A click on a cell of the grid; rows and columns 1-based, 0 for the headers.
    void ClickCell(int row, int column) {
        ZUI_MaterialGrid& grid = dlg->GetGrid();
        QRect rect;
        ASSERT_TRUE(grid.GetCellRect({column - 1, row - 1}, rect));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, rect.center());
    }
    // Types into a grid cell and ends the edit by moving the focus to the thickness box.
    void TypeIntoCell(int row, int column, const QString& text) {
        ClickCell(row, column);
        CDataGridEdit* editor = dlg->GetGrid().GetInPlaceEdit();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        dlg->GetGrid().GetSource().EndEdit(column - 1, row - 1, true);
    }
    QString CellText(int row, int column) {
        return QString::fromStdString(
            dlg->GetGrid().GetTable().GetCell(row, column).GetText().str());
    }
    void SaveShot(const char* name) {
        const QString path = QString::fromStdString(ScreenshotDir()) + "/" + name + ".png";
        ASSERT_TRUE(dlg->grab().save(path));
    }
};

std::string ThreeMaterials() {
    return MaterialRecord("Acryl", 3, {kEngrave, kCut}) + MaterialRecord("Glas", 4, {kEngrave}) +
           MaterialRecord("Holz", 5, {kEngrave, kCut});
}

// Pictures to look at: collapsed, expanded, and with texts half again as long.
TEST_F(MaterialDlgFixture, Screenshots) {
    for (bool longTexts : {false, true}) {
        Open(ThreeMaterials(), "[CurrentMaterial]\r\nMaterialName=Acryl\r\n",
             longTexts ? LongEnglishTexts() : "");
        const std::string suffix = longTexts ? "-long" : "";
        ClickCell(2, 3);
        SaveShot(("material-collapsed" + suffix).c_str());
        Click(ZUI_MaterialDlg::IdExpand);
        EXPECT_TRUE(dlg->IsExpanded());
        SaveShot(("material-expanded" + suffix).c_str());
        dlg.reset();
    }
}

// The process grid: typed values go through the clamping setters and show as stored; a text
// that is no number changes nothing; OK writes them into the shown material's record.
TEST_F(MaterialDlgFixture, GridEditsAreClampedAndSavedByOk) {
    Open(ThreeMaterials(), "[CurrentMaterial]\r\nMaterialName=Holz\r\n");
    struct Case {
        int row, column;
        const char* typed;
        const char* shown;
    } cases[] = {
        {1, 2, "150", "100.00"}, // power above its limit
        {1, 3, "0", "1.00"},     // clamped to the speed minimum
        {2, 6, "4", "4"},        // passes of a cutting process
        {2, 8, "99", "50"},      // correction limit
        {2, 4, "7", "100"},      // value in Hz of a CO2 cut: below its default minimum
    };
    for (const Case& c : cases) {
        TypeIntoCell(c.row, c.column, c.typed);
        EXPECT_EQ(CellText(c.row, c.column), c.shown) << c.typed;
    }
    // A text that is no number is refused with a message; the editor stays open on it, and the
    // cell keeps its value.
    boxes.clear();
    TypeIntoCell(1, 3, "abc");
    EXPECT_EQ(boxes, std::vector<std::string>{"Please enter a number. [stop]"});
    ASSERT_NE(dlg->GetGrid().GetInPlaceEdit(), nullptr);
    EXPECT_EQ(dlg->GetGrid().GetInPlaceEdit()->text(), "abc");
    EXPECT_EQ(CellText(1, 3), "1.00");
    dlg->GetGrid().GetInPlaceEdit()->setText("1");
    Click(ZUI_MaterialDlg::IdOk);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(dlg->GetResult(), 1);
    const std::string file = File();
    ASSERT_EQ(file.size(), 3 * kRecordSize);
    const std::string holz = file.substr(2 * kRecordSize, kRecordSize);
    EXPECT_EQ(RecordName(holz), "Holz");
    EXPECT_EQ(RecordDouble(holz, ProcessField(0, 8)), 100.0);
    EXPECT_EQ(RecordDouble(holz, ProcessField(0, 16)), 1.0);
    EXPECT_EQ(RecordWord(holz, ProcessField(1, 34)), 4);
    EXPECT_EQ(RecordDouble(holz, ProcessField(1, 40)), 50.0);
    EXPECT_EQ(RecordDouble(holz, ProcessField(1, 24)), 100.0);
    // The other materials are as they were.
    EXPECT_EQ(file.substr(0, 2 * kRecordSize), ThreeMaterials().substr(0, 2 * kRecordSize));
}

// Renaming writes every keystroke into the shown material's own record, also while the typed
// name equals another material's, and never while the box is empty.
TEST_F(MaterialDlgFixture, RenameThroughAnotherMaterialsNameLeavesThatMaterialAlone) {
    // The material shown stands after the one whose name it passes through.
    Open(ThreeMaterials(), "[CurrentMaterial]\r\nMaterialName=Holz\r\n");
    QLineEdit* edit = NameBox()->lineEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, "Acryl");
    EXPECT_EQ(RecordNames(File()), (std::vector<std::string>{"Acryl", "Glas", "Acryl"}));
    Click(ZUI_MaterialDlg::IdOk);
    EXPECT_EQ(boxes, std::vector<std::string>{"A material of this name exists already. Please "
                                              "choose another name."});
    EXPECT_TRUE(dlg->isVisible());
    QTest::keyClicks(edit, "2");
    EXPECT_EQ(edit->text(), "Acryl2");
    const std::string file = File();
    EXPECT_EQ(RecordNames(file), (std::vector<std::string>{"Acryl", "Glas", "Acryl2"}));
    EXPECT_EQ(file.substr(0, kRecordSize), ThreeMaterials().substr(0, kRecordSize));
    EXPECT_EQ(RecordDouble(file.substr(2 * kRecordSize), 296), 5.0);

    // Emptying the box writes nothing: the record keeps its name, OK refuses the empty box.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(RecordNames(File()), (std::vector<std::string>{"Acryl", "Glas", "Acryl2"}));
    boxes.clear();
    Click(ZUI_MaterialDlg::IdOk);
    EXPECT_EQ(boxes, std::vector<std::string>{"Please enter a valid material name."});
    QTest::keyClicks(edit, "Quarz");
    Click(ZUI_MaterialDlg::IdOk);
    EXPECT_EQ(dlg->GetResult(), 1);
    EXPECT_EQ(dlg->GetMaterialName(), "Quarz");
    EXPECT_EQ(RecordNames(File()), (std::vector<std::string>{"Acryl", "Glas", "Quarz"}));
}

// Picking another entry keeps the record being left under its own name, whether the entry is
// picked from the list or with the arrow keys.
TEST_F(MaterialDlgFixture, PickingAnotherMaterialLeavesTheShownRecordItsName) {
    for (bool byKey : {false, true}) {
        Open(ThreeMaterials(), "[CurrentMaterial]\r\nMaterialName=Glas\r\n");
        ASSERT_EQ(NameBox()->currentText(), "Glas");
        if (byKey) {
            NameBox()->setFocus();
            QTest::keyClick(NameBox(), Qt::Key_Down);
        } else {
            const int holz = NameBox()->findText("Holz");
            ASSERT_GE(holz, 0);
            NameBox()->setCurrentIndex(holz);
            emit NameBox()->activated(holz);
        }
        EXPECT_EQ(NameBox()->currentText(), "Holz");
        EXPECT_EQ(RecordNames(File()), (std::vector<std::string>{"Acryl", "Glas", "Holz"}));
        EXPECT_EQ(RecordDouble(File().substr(2 * kRecordSize), 296), 5.0);
        Click(ZUI_MaterialDlg::IdOk);
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(dlg->GetResult(), 1);
        EXPECT_EQ(dlg->GetMaterialName(), "Holz");
        EXPECT_EQ(RecordNames(File()), (std::vector<std::string>{"Acryl", "Glas", "Holz"}));
    }
}

// Escape and the close box end with 0, even after an OK whose last exchange failed.
TEST_F(MaterialDlgFixture, EscapeAfterAFailedOkReturnsZero) {
    for (bool closeBox : {false, true}) {
        Open(ThreeMaterials());
        auto* thickness = Control<QLineEdit>(ZUI_MaterialDlg::IdThickness);
        thickness->setText("abc");
        boxes.clear();
        Click(ZUI_MaterialDlg::IdOk);
        EXPECT_FALSE(boxes.empty());
        EXPECT_TRUE(dlg->isVisible());
        if (closeBox)
            dlg->close();
        else
            QTest::keyClick(dlg.get(), Qt::Key_Escape);
        EXPECT_FALSE(dlg->isVisible());
        EXPECT_EQ(dlg->GetResult(), 0);
    }
}

TEST_F(MaterialDlgFixture, DeleteSelectsTheFollowingNameAndRefusesTheLast) {
    struct Case {
        const char* shown;
        std::vector<std::string> left;
        const char* selected;
    } cases[] = {
        {"Acryl", {"Glas", "Holz"}, "Glas"},
        {"Glas", {"Acryl", "Holz"}, "Holz"},
        {"Holz", {"Acryl", "Glas"}, "Glas"},
    };
    for (const Case& c : cases) {
        Open(ThreeMaterials(), std::string("[CurrentMaterial]\r\nMaterialName=") + c.shown);
        Click(ZUI_MaterialDlg::IdDelete);
        EXPECT_EQ(RecordNames(File()), c.left) << c.shown;
        EXPECT_EQ(NameBox()->currentText().toStdString(), c.selected);
        EXPECT_EQ(dlg->GetMaterialName(), c.selected);
    }
    Open(MaterialRecord("Acryl"));
    boxes.clear();
    Click(ZUI_MaterialDlg::IdDelete);
    EXPECT_EQ(boxes, std::vector<std::string>{"The last material cannot be deleted. [stop]"});
    EXPECT_EQ(RecordNames(File()), std::vector<std::string>{"Acryl"});
}

// New copies the material shown under an empty name, which sorts first.
TEST_F(MaterialDlgFixture, NewCopiesTheMaterialShown) {
    Open(ThreeMaterials(), "[CurrentMaterial]\r\nMaterialName=Holz\r\n");
    Click(ZUI_MaterialDlg::IdNew);
    const std::string file = File();
    ASSERT_EQ(file.size(), 4 * kRecordSize);
    EXPECT_EQ(Entries(), (QStringList{"", "Acryl", "Glas", "Holz"}));
    EXPECT_EQ(file.substr(3 * kRecordSize), MaterialRecord("", 5, {kEngrave, kCut}));
    EXPECT_TRUE(NameBox()->lineEdit()->hasFocus());
    QTest::keyClicks(NameBox()->lineEdit(), "Kork");
    EXPECT_EQ(Entries(), (QStringList{"Acryl", "Glas", "Holz", "Kork"}));
    EXPECT_EQ(RecordNames(File()).back(), "Kork");
}

// The thickness in the display unit: 2 decimals of mm, 3 of inch; read back in mm.
TEST_F(MaterialDlgFixture, ThicknessFollowsTheDisplayUnit) {
    struct Case {
        const char* useInch;
        const char* shown;
        const char* typed;
        double stored;
        const char* unit;
    } cases[] = {
        {"0", "2", "2.346", 2.35, "mm"},
        {"1", "0.079", "0.1", 2.54, "inch"},
        {"1", "0.079", "0.079", 2.0, "inch"}, // shown unchanged: the millimetres stay
    };
    for (const Case& c : cases) {
        Open(MaterialRecord("Acryl", 2.0, {kEngrave}),
             std::string("[UserSetup]\r\nUseInch=") + c.useInch + "\r\n");
        auto* thickness = Control<QLineEdit>(ZUI_MaterialDlg::IdThickness);
        EXPECT_EQ(thickness->text().toStdString(), c.shown);
        EXPECT_EQ(Control<QLabel>(ZUI_MaterialDlg::IdUnit)->text().toStdString(), c.unit);
        thickness->setText(c.typed);
        Click(ZUI_MaterialDlg::IdOk);
        EXPECT_NEAR(RecordDouble(File(), 296), c.stored, 1e-6) << c.useInch;
    }
}

TEST_F(MaterialDlgFixture, SpinWrapsAtTheThicknessLimits) {
    Open(MaterialRecord("Acryl", 0.0, {kEngrave}));
    auto* thickness = Control<QLineEdit>(ZUI_MaterialDlg::IdThickness);
    auto* spin = Control<ZUI_UpDown>(ZUI_MaterialDlg::IdThicknessSpin);
    spin->DownButton()->click();
    EXPECT_EQ(thickness->text(), "20");
    spin->UpButton()->click();
    EXPECT_EQ(thickness->text(), "0");
    spin->UpButton()->click();
    EXPECT_EQ(thickness->text(), "0.1");
}

// Clicks: the unit of a YAG engraving toggles and its value is clamped to the new unit; the air
// cell cycles through four values; row titles step the kinds of the laser type.
TEST_F(MaterialDlgFixture, ClicksChangeUnitAirAndKind) {
    const TestProcess yagEngrave{4, 50, 20, 800, 1, 0, 0, 0};
    Open(MaterialRecord("Acryl", 2.0, {yagEngrave, kEngrave}),
         "[LaserLimits_YAG]\r\nFrequencyMin=10000\r\nFrequencyMax=100000\r\n", "",
         "Lasertype_Prim=CO2\r\nLasertype_Sec=YAG\r\n", "KXMaterial_COMBI.dat");
    EXPECT_EQ(dlg->GetTexts().GetLasers(), ZUI_MaterialTexts::Lasers::Both);
    EXPECT_EQ(CellText(1, 5), "PPI");
    ClickCell(1, 5);
    EXPECT_EQ(CellText(1, 5), "Hz");
    EXPECT_EQ(CellText(1, 4), "10000");
    ClickCell(2, 5); // a CO2 engraving keeps its unit
    EXPECT_EQ(CellText(2, 5), "PPI");

    const QString start = CellText(2, 7);
    QStringList seen;
    for (int i = 0; i < 4; ++i) {
        ClickCell(2, 7);
        seen << CellText(2, 7);
    }
    EXPECT_EQ(seen, (QStringList{"On", "Gas 1", "Gas 2", "Off"}));
    EXPECT_EQ(seen.back(), start);

    // Process 1 never cuts: 4 -> 3 -> 1 -> 4; process 2 steps 1 -> 4 -> 2 -> 5 -> 3 -> 1.
    QStringList first, second;
    for (int i = 0; i < 3; ++i) {
        ClickCell(1, 0);
        first << QString::number(dlg->GetWorkingMaterial().GetProcess(1)->GetKind());
    }
    for (int i = 0; i < 5; ++i) {
        ClickCell(2, 0);
        second << QString::number(dlg->GetWorkingMaterial().GetProcess(2)->GetKind());
    }
    EXPECT_EQ(first, (QStringList{"3", "1", "4"}));
    EXPECT_EQ(second, (QStringList{"4", "2", "5", "3", "1"}));
}

// A YAG laser's frequency is kept in Hz (10000 to 100000): the shipped texts label it so.
TEST_F(MaterialDlgFixture, YagFrequencyIsLabelledInHertz) {
    const TestProcess yagEngrave{4, 50, 20, 20000, 2, 0, 0, 0};
    Open(MaterialRecord("Acryl", 2.0, {yagEngrave, yagEngrave}),
         "[LaserLimits_YAG]\r\nFrequencyMin=10000\r\nFrequencyMax=100000\r\n", "",
         "Lasertype_Prim=YAG\r\n", "KXMaterial_YAG.dat");
    ASSERT_EQ(dlg->GetTexts().GetLasers(), ZUI_MaterialTexts::Lasers::YAG);
    EXPECT_EQ(CellText(1, 4), "20000");
    EXPECT_EQ(CellText(1, 5), "Hz");
    EXPECT_EQ(dlg->GetGrid().GetTable().GetColumnHeaderText(4).str(), "PPI / Hz");
}

// Collapsed, Down stops at the fourth process; expanded it goes on.
TEST_F(MaterialDlgFixture, DownStopsAtRowFourWhileCollapsed) {
    Open(ThreeMaterials());
    ZUI_MaterialGrid& grid = dlg->GetGrid();
    ClickCell(4, 1);
    ASSERT_EQ(grid.GetCurrentRow(), 3);
    QTest::keyClick(grid.viewport(), Qt::Key_Down);
    EXPECT_EQ(grid.GetCurrentRow(), 3);
    Click(ZUI_MaterialDlg::IdExpand);
    QTest::keyClick(grid.viewport(), Qt::Key_Down);
    EXPECT_EQ(grid.GetCurrentRow(), 4);
    EXPECT_EQ(dlg->GetNextRow(10), 11);
    Click(ZUI_MaterialDlg::IdExpand);
    EXPECT_EQ(dlg->GetNextRow(10), 3);
}

// The chooser takes only material files; the dialog then lists the chosen file and lays itself
// out for the lasers it finds. The window loses the bottom strip once only.
TEST_F(MaterialDlgFixture, ChooserOpensMaterialFilesOnly) {
    Open(ThreeMaterials());
    const int height = dlg->height();
    const std::string bad = MaterialRecord("Damaged") + "x";
    const auto badPath = env->ProgramFile("damaged.dat");
    WriteFile(badPath, bad);
    EXPECT_FALSE(dlg->ChooseFile(QString::fromStdString(badPath.string())));
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Entries(), (QStringList{"Acryl", "Glas", "Holz"}));

    struct Case {
        std::vector<TestProcess> processes;
        ZUI_MaterialTexts::Lasers lasers;
    } cases[] = {
        {{kEngrave, kCut, {}}, ZUI_MaterialTexts::Lasers::CO2},
        {{kEngrave, {}}, ZUI_MaterialTexts::Lasers::Both},
        {{{4, 10, 10, 20000, 2}, {5, 10, 10, 20000, 2}}, ZUI_MaterialTexts::Lasers::YAG},
        {{kEngrave, kCut, {4, 10, 10, 20000, 2}}, ZUI_MaterialTexts::Lasers::Both},
    };
    int n = 0;
    for (const Case& c : cases) {
        const auto path = env->ProgramFile("other" + std::to_string(n++) + ".dat");
        WriteFile(path, MaterialRecord("Zinn", 1.0, c.processes) + MaterialRecord("Blei"));
        ASSERT_TRUE(dlg->ChooseFile(QString::fromStdString(path.string())));
        EXPECT_EQ(Entries(), (QStringList{"Blei", "Zinn"}));
        EXPECT_EQ(dlg->GetTexts().GetLasers(), c.lasers) << n;
        EXPECT_EQ(dlg->height(), height);
    }
    dlg.reset();
    EXPECT_EQ(ReadFile(badPath), bad);
}

// The label pass writes missing keys back into the language file under the caption key.
TEST_F(MaterialDlgFixture, MissingLabelsAreAddedToTheLanguageFile) {
    Open(ThreeMaterials(), "", "[S_MATERIALDLG]\r\nB_NEW=Neu\r\n");
    EXPECT_EQ(Control<QPushButton>(ZUI_MaterialDlg::IdNew)->text(), "Neu");
    EXPECT_EQ(Control<QPushButton>(ZUI_MaterialDlg::IdSave)->text(), "B_SAVE");
    const std::string lang = ReadFile(env->ProgramFile("english.ini"));
    EXPECT_NE(lang.find("B_SAVE=B_SAVE"), std::string::npos);
    EXPECT_NE(lang.find("S_MATERIALDLG=S_MATERIALDLG"), std::string::npos);
    EXPECT_EQ(lang.find("B_NEW=B_NEW"), std::string::npos);
}

// A language file in another code page shows its letters in the dialog, as the manager shows
// them (it turns DOS files into Windows-1252 while reading).
TEST_F(MaterialDlgFixture, LabelsTakeTheCodePageOfTheLanguageFile) {
    struct Case {
        const char* charset;
        const char* bytes;
        const char* shown;
    } cases[] = {{"238", "\xdaj", "Új"}, {"1", "\xe4", "ä"}, {"0", "Gr\x81n", "Grün"}};
    for (const Case& c : cases) {
        Open(ThreeMaterials(), "",
             std::string("[INI_INTERN]\r\nCHARSET=") + c.charset +
                 "\r\n[S_MATERIALDLG]\r\nB_NEW=" + c.bytes + "\r\n");
        EXPECT_EQ(Control<QPushButton>(ZUI_MaterialDlg::IdNew)->text(), QString::fromUtf8(c.shown))
            << c.charset;
    }
}

// Comment, colours and the power and speed bars reach the record; a bar moved while its column
// is edited writes into the editor and leaves it open.
TEST_F(MaterialDlgFixture, CommentColoursAndBarsReachTheRecord) {
    Open(ThreeMaterials(), "[CurrentMaterial]\r\nMaterialName=Acryl\r\n");
    auto* comment = Control<QTextEdit>(ZUI_MaterialDlg::IdComment);
    comment->setFocus();
    QTest::keyClicks(comment, "two");
    QTest::keyClick(comment, Qt::Key_Return);
    QTest::keyClicks(comment, "lines");
    uint32_t next = 0x0000FF;
    auto old = ZUI_MaterialDlg::SetColourPicker([&](uint32_t& colour) {
        colour = next;
        return true;
    });
    Click(ZUI_MaterialDlg::IdTextColour);
    next = 0x00FF00;
    Click(ZUI_MaterialDlg::IdBackColour);
    ZUI_MaterialDlg::SetColourPicker(old);

    auto* power = Control<QScrollBar>(ZUI_MaterialDlg::IdPowerBar);
    auto* speed = Control<QScrollBar>(ZUI_MaterialDlg::IdSpeedBar);
    ClickCell(1, 2);
    CDataGridEdit* editor = dlg->GetGrid().GetInPlaceEdit();
    ASSERT_NE(editor, nullptr);
    power->setValue(42);
    EXPECT_EQ(editor->text(), "42.00");
    EXPECT_EQ(dlg->GetGrid().GetInPlaceEdit(), editor);
    dlg->GetGrid().GetSource().EndEdit(1, 0, true);
    EXPECT_EQ(CellText(1, 2), "42.00");
    ClickCell(1, 3);
    editor = dlg->GetGrid().GetInPlaceEdit();
    ASSERT_NE(editor, nullptr);
    power->setValue(7);
    EXPECT_EQ(editor->text(), "20.00");
    dlg->GetGrid().GetSource().EndEdit(2, 0, true);
    speed->setValue(30); // no editor: into the cell of the current line
    EXPECT_EQ(CellText(1, 3), "30.00");

    Click(ZUI_MaterialDlg::IdOk);
    const std::string acryl = File().substr(0, kRecordSize);
    EXPECT_EQ(acryl.substr(33, 12), std::string("two~rnlines") + '\0');
    EXPECT_EQ(RecordWord(acryl, 304), 0x00FF);
    EXPECT_EQ(RecordWord(acryl, 308), 0xFF00);
    EXPECT_EQ(RecordDouble(acryl, ProcessField(0, 8)), 42.0);
    EXPECT_EQ(RecordDouble(acryl, ProcessField(0, 16)), 30.0);
}

// A decimal-comma locale in the process (the program that loads the library may set one)
// changes no process value: the cells show power and speed with a point, an editor opened and
// closed keeps the value, a typed value shows as stored, and OK writes what the cells show.
TEST_F(MaterialDlgFixture, PowerAndSpeedKeepTheirDecimalsUnderAGermanLocale) {
    KXTEST_GERMAN_NUMBERS(german);
    const TestProcess engrave{1, 12.5, 7.25, 500, 1, 0, 0, 5};
    const TestProcess cut{2, 80.75, 5.5, 1000, 2, 2, 1, 7};
    Open(MaterialRecord("Holz", 3, {engrave, cut}), "[CurrentMaterial]\r\nMaterialName=Holz\r\n");
    struct Case {
        int row, column;
        const char* typed; // nullptr: not edited; "": the editor opened and closed unchanged
        const char* shown;
        double stored;
    } cases[] = {
        {1, 2, nullptr, "12.50", 12.5},
        {1, 3, "", "7.25", 7.25},
        {2, 2, "33.5", "33.50", 33.5},
        {2, 3, "6.25", "6.25", 6.25},
    };
    for (const Case& c : cases) {
        if (c.typed != nullptr)
            TypeIntoCell(c.row, c.column, c.typed);
        EXPECT_EQ(CellText(c.row, c.column).toStdString(), c.shown) << c.row << "/" << c.column;
    }
    Click(ZUI_MaterialDlg::IdOk);
    const std::string holz = File();
    ASSERT_EQ(holz.size(), kRecordSize);
    for (const Case& c : cases) {
        const size_t offset = c.column == 2 ? 8 : 16;
        EXPECT_EQ(RecordDouble(holz, ProcessField(c.row - 1, offset)), c.stored)
            << c.row << "/" << c.column;
    }
}

// A decimal comma typed into the thickness and into a number cell of the grid, under the "C"
// locale and a German user's, whose keypad types one: it is the decimal point and shows as one.
// The thickness refuses a text that is still no number, and a negative one below its minimum,
// with a message and keeps its value; a cell refuses a text that is no number of its column (a
// whole number for the frequency) with a message, its editor staying open, and shows what it
// stored as soon as the edit ends.
TEST_F(MaterialDlgFixture, ACommaIsTheDecimalPointOfTheThicknessAndOfTheCells) {
    using kxtest::kRefused;
    const kxtest::TypingResults thicknesses{kRefused, kRefused, kRefused, kRefused, kRefused,
                                            kRefused, 2.5,      2.5,      2.5};
    const kxtest::TypingResults powers{kRefused, kRefused, kRefused, kRefused, kRefused,
                                       0.0,      2.5,      2.5,      2.5};
    kxtest::ForEachTypingInEachLocale([&](size_t i, const kxtest::Typing& typing) {
        Open(MaterialRecord("Holz", 3, {kEngrave, kCut}));
        auto* thickness = Control<QLineEdit>(ZUI_MaterialDlg::IdThickness);
        EXPECT_EQ(kxtest::TypeOver(*thickness, typing.keys), typing.shown);
        boxes.clear();
        Click(ZUI_MaterialDlg::IdOk);
        if (const std::optional<double>& taken = thicknesses[i]) {
            EXPECT_FALSE(dlg->isVisible()) << (boxes.empty() ? "" : boxes.back());
            EXPECT_DOUBLE_EQ(RecordDouble(File(), 296), *taken);
        } else {
            EXPECT_TRUE(dlg->isVisible());
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes.back(), i == 5 ? "Please enter a number between 0 and 20. [stop]"
                                           : "Please enter a number. [stop]");
            EXPECT_EQ(QApplication::focusWidget(), thickness);
            QTest::keyClick(dlg.get(), Qt::Key_Escape);
            EXPECT_DOUBLE_EQ(RecordDouble(File(), 296), 3.0);
        }

        Open(MaterialRecord("Holz", 3, {kEngrave, kCut}));
        ClickCell(1, 2);
        CDataGridEdit* power = dlg->GetGrid().GetInPlaceEdit();
        ASSERT_NE(power, nullptr);
        EXPECT_EQ(kxtest::TypeOver(*power, typing.keys), typing.shown);
        // A refused text keeps the editor open with the focus; the held value typed again ends
        // the edit.
        auto endEdit = [&](CDataGridEdit* editor, bool refused, const char* held) {
            boxes.clear();
            QTest::keyClick(editor, Qt::Key_Tab);
            if (!refused)
                return;
            EXPECT_EQ(boxes, std::vector<std::string>{(editor == power
                                                           ? "Please enter a number. [stop]"
                                                           : "Please enter an integer. [stop]")});
            ASSERT_EQ(dlg->GetGrid().GetInPlaceEdit(), editor);
            EXPECT_EQ(QApplication::focusWidget(), editor);
            kxtest::TypeOver(*editor, held);
            QTest::keyClick(editor, Qt::Key_Tab);
            EXPECT_NE(dlg->GetGrid().GetInPlaceEdit(), editor);
        };
        endEdit(power, !powers[i], "50");
        const double kept = powers[i].value_or(kEngrave.power);
        EXPECT_EQ(CellText(1, 2).toStdString(), QString::number(kept, 'f', 2).toStdString());
        // The frequency takes a whole number only: none of these texts is one.
        ClickCell(1, 4);
        CDataGridEdit* frequency = dlg->GetGrid().GetInPlaceEdit();
        ASSERT_NE(frequency, nullptr);
        EXPECT_EQ(kxtest::TypeOver(*frequency, typing.keys), typing.shown);
        endEdit(frequency, true, "500");
        EXPECT_EQ(CellText(1, 4).toStdString(), "500");
        Click(ZUI_MaterialDlg::IdOk);
        EXPECT_NEAR(RecordDouble(File(), ProcessField(0, 8)), kept, 1e-6);
    });
}

// A text that is no number, left by moving the focus to another control of the dialog (a click
// into the comment), is refused once the focus has settled there: one message, and the cell's
// editor or the thickness box has the focus again. A press on OK refuses it once, not twice.
TEST_F(MaterialDlgFixture, ATextThatIsNoNumberIsRefusedWhenTheFocusLeavesIt) {
    Open(MaterialRecord("Holz", 3, {kEngrave, kCut}));
    auto* comment = Control<QTextEdit>(ZUI_MaterialDlg::IdComment);
    ASSERT_NE(comment, nullptr);
    auto* thickness = Control<QLineEdit>(ZUI_MaterialDlg::IdThickness);
    for (bool cell : {true, false}) {
        SCOPED_TRACE(cell ? "cell" : "thickness");
        QLineEdit* field = thickness;
        if (cell) {
            ClickCell(1, 2);
            field = dlg->GetGrid().GetInPlaceEdit();
            ASSERT_NE(field, nullptr);
        }
        kxtest::TypeOver(*field, "2a5");
        boxes.clear();
        QTest::mouseClick(comment->viewport(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.empty(); }, 5000));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(boxes, std::vector<std::string>{"Please enter a number. [stop]"});
        EXPECT_EQ(QApplication::focusWidget(), field);
        EXPECT_EQ(field->text(), "2a5");
        boxes.clear();
        Click(ZUI_MaterialDlg::IdOk);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(boxes, std::vector<std::string>{"Please enter a number. [stop]"});
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), field);
        field->setText(cell ? "50" : "3");
    }
    Click(ZUI_MaterialDlg::IdOk);
    EXPECT_FALSE(dlg->isVisible());
}

// An empty file gets the default material when the list is filled; the dialog shows it, and OK
// keeps its processes.
TEST_F(MaterialDlgFixture, AnEmptyFileShowsTheDefaultMaterial) {
    Open("");
    EXPECT_EQ(Entries(), QStringList{"Standard"});
    EXPECT_EQ(dlg->GetMaterialName(), "Standard");
    EXPECT_EQ(dlg->GetWorkingMaterial().GetProcess(1)->GetKind(), 1);
    EXPECT_EQ(CellText(1, 2), "20.00");
    Click(ZUI_MaterialDlg::IdOk);
    const std::string file = File();
    ASSERT_EQ(file.size(), kRecordSize);
    EXPECT_EQ(RecordWord(file, ProcessField(0, 0)), 1);
    EXPECT_EQ(RecordWord(file, ProcessField(1, 0)), 2);
    EXPECT_EQ(RecordDouble(file, 296), 2.0);
}

// Letters typed into the thickness and Tab, with the boxes drawn: one box, over the dialog (which
// keeps itself on top) and in its layer; the box taking the keyboard leaves no field a second
// time, nor does the dialog closing with Escape afterwards.
TEST_F(MaterialDlgFixture, LettersInTheThicknessBringOneBoxOverTheDialog) {
    platform::SetMessageBoxHandler(nullptr);
    platform::SetMessageBoxPresenter(platformui::ShowQtMessageBox);
    Open(MaterialRecord("Acryl") + MaterialRecord("Birch"));
    const kxtest::FieldBox box =
        kxtest::LettersAndTab(*Control<QLineEdit>(ZUI_MaterialDlg::IdThickness), "2a5");
    EXPECT_TRUE(box.came);
    EXPECT_TRUE(box.keyboard);
    EXPECT_EQ(box.text.rfind("Please enter a number", 0), 0u) << box.text;
    EXPECT_EQ(box.parent, dlg.get());
    EXPECT_TRUE(box.onTop);
    {
        // Any box now fails the test.
        kxtest::ModalAnswers none({});
        dlg->activateWindow();
        QTest::qWaitForWindowActive(dlg.get());
        QTest::keyClick(dlg.get(), Qt::Key_Escape);
        EXPECT_FALSE(dlg->isVisible());
    }
    platform::SetMessageBoxPresenter({});
}

} // namespace
