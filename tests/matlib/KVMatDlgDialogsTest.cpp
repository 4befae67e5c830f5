// The dialog exports driven as the bridge program and the manager drive them: the built library
// loaded by path, its exports found by name, the dialogs run modally over a window of the caller
// and worked through their controls.
#include "MatDlgEnv.h"
#include "ModalAnswer.h"
#include "ScopedLocale.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <functional>

namespace {

using namespace kxtest;

const std::string kLibrary = std::string(KORVEX_BIN_DIR) + "/libkvmatdlg.so";

using MatDialogFn = int32_t (*)(char*, uint16_t, uintptr_t);
using SizeDialogFn = int32_t (*)(char*, double*, double*, int16_t, uintptr_t);

struct DialogExports : ::testing::Test {
    static void* library;
    static std::unique_ptr<MatlibEnv> loadEnv;

    static void SetUpTestSuite() {
        // The library builds its global cursor when it loads: give it settings of its own.
        loadEnv = std::make_unique<MatlibEnv>("Lasertype_Prim=CO2\r\n");
        library = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    }

    std::unique_ptr<MatlibEnv> env;
    std::unique_ptr<QWidget> parent;
    std::vector<std::string> boxes;
    // A dialog that its script leaves open fails the test instead of waiting without end.
    kxtest::ModalWatchdog watchdog;

    void SetUp() override {
        ASSERT_NE(library, nullptr) << dlerror();
        parent = std::make_unique<QWidget>();
        parent->resize(200, 100);
        parent->show();
    }
    void Prepare(const std::string& extra, const std::string& materials) {
        // The settings folders of one test are set when the last one's are gone.
        env.reset();
        env = std::make_unique<MatlibEnv>(DialogSettings() + extra);
        CopyTemplateFile(*env);
        WriteFile(env->ProgramFile("english.ini"), EnglishTexts());
        WriteFile(env->ProgramFile("KXMaterial.dat"), materials);
    }
    uintptr_t ParentId() { return uintptr_t(parent->winId()); }
    template <class F> F Export(const char* name) {
        return reinterpret_cast<F>(dlsym(library, name));
    }
    // Runs `script` on the first modal window that opens; message boxes are recorded and
    // answered with OK.
    void WhenModal(const char* name, std::function<void(QWidget&)> script) {
        auto* timer = new QTimer(parent.get());
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [this, timer, name, script] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                boxes.push_back(box->text().toStdString());
                box->accept();
                return;
            }
            if (modal->objectName() == name && timer->isActive()) {
                timer->stop();
                timer->deleteLater();
                script(*modal);
            }
        });
        timer->start();
    }
    std::string File() { return ReadFile(env->ProgramFile("KXMaterial.dat")); }
};

void* DialogExports::library = nullptr;
std::unique_ptr<MatlibEnv> DialogExports::loadEnv;

template <class W = QWidget> W* Control(QWidget& dialog, int id) {
    return dialog.findChild<W*>(QString::number(id));
}

void ClickButton(QWidget& dialog, int id) {
    QPushButton* button = Control<QPushButton>(dialog, id);
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton);
}

// A material created, named, one process edited through the grid and saved with OK: the record
// holds it at its offsets, and the name comes back in the caller's buffer.
TEST_F(DialogExports, MaterialDialogCreatesAndSavesAMaterial) {
    Prepare("[CurrentMaterial]\r\nMaterialName=Acryl\r\n",
            MaterialRecord("Acryl", 3.0, {kEngrave, kCut}, "two~rnlines"));
    WhenModal("221", [](QWidget& dlg) {
        ClickButton(dlg, 1097);
        auto* name = Control<QComboBox>(dlg, 1142);
        QTest::keyClicks(name->lineEdit(), "Wood");
        // The power cell of process 1: header column 60, colour column 44, power column 65
        // pixels wide; header line and rows 18 high.
        auto* grid = Control<QAbstractScrollArea>(dlg, 1);
        ASSERT_NE(grid, nullptr);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(60 + 44 + 32, 18 + 9));
        auto* editor = grid->viewport()->findChild<QLineEdit*>("128");
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, "55.5");
        ClickButton(dlg, 1148);
    });
    char buffer[40] = "untouched";
    const int32_t result = Export<MatDialogFn>("KVMATDIALOG")(buffer, sizeof buffer, ParentId());
    EXPECT_EQ(result, 1);
    EXPECT_STREQ(buffer, "Wood");
    EXPECT_TRUE(boxes.empty());
    const std::string file = File();
    ASSERT_EQ(file.size(), 2 * kRecordSize);
    const std::string wood = file.substr(kRecordSize);
    EXPECT_EQ(RecordName(wood), "Wood");
    EXPECT_EQ(wood.substr(33, 1), std::string(1, '\0')); // a new material has no comment
    EXPECT_EQ(RecordDouble(wood, 296), 3.0);
    EXPECT_EQ(RecordWord(wood, ProcessField(0, 0)), 1); // kind
    EXPECT_EQ(RecordWord(wood, ProcessField(0, 4)), 1); // process number
    EXPECT_EQ(RecordDouble(wood, ProcessField(0, 8)), 55.5);
    EXPECT_EQ(RecordDouble(wood, ProcessField(0, 16)), 20.0);
    EXPECT_EQ(RecordDouble(wood, ProcessField(0, 24)), 500.0);
    EXPECT_EQ(RecordWord(wood, ProcessField(0, 32)), 1); // unit
    EXPECT_EQ(RecordDouble(wood, ProcessField(0, 40)), 5.0);
    EXPECT_EQ(RecordWord(wood, ProcessField(1, 0)), 2);
    EXPECT_EQ(RecordWord(wood, ProcessField(1, 34)), 2); // passes
    EXPECT_EQ(uint8_t(wood[ProcessField(1, 36)]), 1);    // air
    EXPECT_EQ(RecordWord(wood, ProcessField(15, 4)), 16);
    EXPECT_EQ(file.substr(0, 33), MaterialRecord("Acryl").substr(0, 33));
    EXPECT_EQ(file.substr(33, 11), "two~rnlines");
}

TEST_F(DialogExports, CancelAndEscapeLeaveTheBufferAlone) {
    for (bool escape : {false, true}) {
        Prepare("", MaterialRecord("Acryl", 3.0, {kEngrave}));
        WhenModal("221", [escape](QWidget& dlg) {
            if (escape)
                QTest::keyClick(&dlg, Qt::Key_Escape);
            else
                ClickButton(dlg, 1149);
        });
        char buffer[40] = "untouched";
        EXPECT_EQ(Export<MatDialogFn>("KVMATDIALOG")(buffer, sizeof buffer, ParentId()), 0);
        EXPECT_STREQ(buffer, "untouched");
        EXPECT_EQ(RecordNames(File()), std::vector<std::string>{"Acryl"});
    }
}

TEST_F(DialogExports, AWindowThatCannotBeAttachedGivesMinusOne) {
    Prepare("", MaterialRecord("Acryl"));
    WhenModal("none", [](QWidget&) {});
    char buffer[40] = "untouched";
    double width = -5, height = -5;
    EXPECT_EQ(Export<MatDialogFn>("KVMATDIALOG")(buffer, sizeof buffer, 0), -1);
    EXPECT_EQ(boxes, std::vector<std::string>{"KVMATDIALOG Attach Fehler"});
    EXPECT_EQ(Export<SizeDialogFn>("KVSIZEDIALOG")(buffer, &width, &height, 40, 0), -1);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_EQ(width, -5);
}

// The size-template dialog in mm and inch: the first template shown in the display unit, a
// width typed there comes back in mm and goes to the file; the name is cut to fit max.
TEST_F(DialogExports, SizeDialogRoundTripsWidthsInBothUnits) {
    struct Case {
        const char* useInch;
        const char* shown;
        const char* typed;
        double millimetres;
        const char* stored;
        int16_t max;
        const char* name;
    } cases[] = {
        {"0", "80", "100", 100.0, "SIZETEMPLATE[1].Width=100.000000", 40, "Name plate 80 x 20"},
        {"1", "3.15", "4", 101.6, "SIZETEMPLATE[1].Width=101.600000", 5, "Name"},
        {"1", "3.15", "0.5", 12.7, "SIZETEMPLATE[1].Width=12.700000", 1, ""},
        {"0", "80", "12.345", 12.35, "SIZETEMPLATE[1].Width=12.350000", 0, "untouched"},
        {"0", "80", "7", 7.0, "SIZETEMPLATE[1].Width=7.000000", -3, "untouched"},
    };
    for (const Case& c : cases) {
        Prepare(std::string("[UserSetup]\r\nUseInch=") + c.useInch + "\r\n", "");
        std::string shown;
        WhenModal("239", [&](QWidget& dlg) {
            auto* widthEdit = Control<QLineEdit>(dlg, 1219);
            shown = widthEdit->text().toStdString();
            widthEdit->setText(c.typed);
            ClickButton(dlg, 1214);
        });
        char buffer[40] = "untouched";
        double width = -1, height = -1;
        EXPECT_EQ(Export<SizeDialogFn>("KVSIZEDIALOG")(buffer, &width, &height, c.max, ParentId()),
                  1);
        EXPECT_EQ(shown, c.shown) << c.typed;
        EXPECT_DOUBLE_EQ(width, c.millimetres) << c.typed;
        EXPECT_DOUBLE_EQ(height, 20.0);
        EXPECT_STREQ(buffer, c.name);
        EXPECT_NE(ReadFile(env->ProgramFile("KXTEMPLATE.INI")).find(c.stored), std::string::npos)
            << c.typed;
    }
}

// A decimal-comma locale in the calling program changes no number the library's dialogs show
// and write (the library keeps its own copy of the platform layer): a process's power and speed
// stay as stored after OK, and a size typed in comes back as it is from the next run.
TEST_F(DialogExports, NumbersStayAsTheyAreUnderTheCallersGermanLocale) {
    KXTEST_GERMAN_NUMBERS(german);
    Prepare("[CurrentMaterial]\r\nMaterialName=Holz\r\n",
            MaterialRecord("Holz", 3.0, {TestProcess{1, 12.5, 7.25, 500, 1, 0, 0, 5}}));
    WhenModal("221", [](QWidget& dlg) { ClickButton(dlg, 1148); });
    char buffer[40] = "untouched";
    EXPECT_EQ(Export<MatDialogFn>("KVMATDIALOG")(buffer, sizeof buffer, ParentId()), 1);
    const std::string holz = File();
    ASSERT_EQ(holz.size(), kRecordSize);
    EXPECT_EQ(RecordDouble(holz, ProcessField(0, 8)), 12.5);
    EXPECT_EQ(RecordDouble(holz, ProcessField(0, 16)), 7.25);

    for (const char* typed : {"12.5", ""}) {
        std::string shown;
        WhenModal("239", [&](QWidget& dlg) {
            auto* widthEdit = Control<QLineEdit>(dlg, 1219);
            auto* heightEdit = Control<QLineEdit>(dlg, 1220);
            shown = widthEdit->text().toStdString() + " x " + heightEdit->text().toStdString();
            if (*typed) {
                widthEdit->setText(typed);
                heightEdit->setText("7.25");
            }
            ClickButton(dlg, 1214);
        });
        double width = -1, height = -1;
        EXPECT_EQ(Export<SizeDialogFn>("KVSIZEDIALOG")(buffer, &width, &height, 40, ParentId()), 1);
        EXPECT_EQ(shown, *typed ? "80 x 20" : "12.5 x 7.25");
        EXPECT_DOUBLE_EQ(width, 12.5);
        EXPECT_DOUBLE_EQ(height, 7.25);
        const std::string templates = ReadFile(env->ProgramFile("KXTEMPLATE.INI"));
        EXPECT_NE(templates.find("SIZETEMPLATE[1].Width=12.500000"), std::string::npos);
        EXPECT_NE(templates.find("SIZETEMPLATE[1].Height=7.250000"), std::string::npos);
    }
}

TEST_F(DialogExports, SizeDialogScreenshots) {
    for (bool longTexts : {false, true}) {
        Prepare("[UserSetup]\r\nUseInch=1\r\n", "");
        if (longTexts)
            WriteFile(env->ProgramFile("english.ini"), LongEnglishTexts());
        WhenModal("239", [&](QWidget& dlg) {
            const QString path = QString::fromStdString(ScreenshotDir()) +
                                 (longTexts ? "/size-template-long.png" : "/size-template.png");
            EXPECT_TRUE(dlg.grab().save(path));
            ClickButton(dlg, 1213);
        });
        char buffer[40] = "untouched";
        double width = 0, height = 0;
        EXPECT_EQ(Export<SizeDialogFn>("KVSIZEDIALOG")(buffer, &width, &height, 40, ParentId()), 0);
        EXPECT_STREQ(buffer, "untouched");
    }
}

} // namespace
