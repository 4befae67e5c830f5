// The material dialog in this process, on a global cursor that each test makes the way loading
// the library does; message boxes are recorded and answered with OK.
#include "matlib/KVMatDlgState.h"
#include "matlib/ZD_MaterialNameFile.h"
#include "matlib/ZUI_MaterialDlg.h"
#include "matlib/ZUI_MaterialGrid.h"
#include "matlib/ZUI_MaterialGridSource.h"
#include "components/grid/CDataGridEdit.h"
#include "platform/MessageBox.h"

#include "MatDlgEnv.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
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

constexpr size_t kRec = 1080;

const TestProcess kEngrave{1, 50, 20, 500, 1, 0, 0, 5};
const TestProcess kCut{2, 80, 5, 1000, 2, 2, 1, 7};

std::string ScreenshotDir() {
    const std::string dir = std::string(KORVEX_BIN_DIR) + "/../screenshots";
    std::filesystem::create_directories(dir);
    return dir;
}

struct MaterialDlgFixture : ::testing::Test {
    std::unique_ptr<MatlibEnv> env;
    std::vector<std::string> boxes;
    std::unique_ptr<ZUI_MaterialDlg> dlg;

    void SetUp() override {
        platform::SetMessageBoxHandler([this](const std::string& text, const std::string&,
                                              unsigned style) {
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
              const std::string& language = "") {
        dlg.reset();
        theCursor.reset();
        env.reset();
        env = std::make_unique<MatlibEnv>(DialogSettings() + extra);
        CopyTemplateFile(*env);
        WriteFile(env->ProgramFile("KXMaterial.dat"), materials);
        WriteFile(env->ProgramFile("english.ini"), language.empty() ? EnglishTexts() : language);
        theCursor = std::make_unique<ZD_MaterialNameFile>();
        dlg = std::make_unique<ZUI_MaterialDlg>();
        dlg->show();
        QApplication::processEvents();
    }
    std::string File() { return ReadFile(env->ProgramFile("KXMaterial.dat")); }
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

} // namespace
