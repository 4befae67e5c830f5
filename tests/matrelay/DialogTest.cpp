// The library's dialogs opened through the bridge over the driver's window, worked and closed by
// the test: a choice comes back to the asking driver as a Select, a cancelled dialog sends
// nothing, and requests that arrive meanwhile wait for the dialog.
#include "DriverThread.h"
#include "MatDlgEnv.h"
#include "ModalAnswer.h"

#include "components/grid/CDataGridEdit.h"
#include "matrelay/MR_MaterialLibrary.h"
#include "matrelay/MR_Relay.h"
#include "matrelay/MR_Server.h"
#include "matrelay/MR_SocketFolder.h"
#include "platform/Profile.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <unistd.h>

namespace {

using namespace kxtest;
using Status = MR_Client::Status;
using Selects = std::vector<mr_wire::Select>;

enum DialogControl {
    kMaterialDialog = 221,
    kMaterialOk = 1148,
    kMaterialCancel = 1149,
    kSizeDialog = 239,
    kSizeName = 1215,
    kSizeCancel = 1213,
    kSizeOk = 1214,
    kMaterialThickness = 1189,
};

// What the test does in a dialog once it is open.
using Script = std::function<void(QWidget& dialog)>;

template <class W = QWidget> W* Control(QWidget& dialog, int id) {
    return dialog.findChild<W*>(QString::number(id));
}

void Click(QWidget& dialog, int id) {
    auto* button = Control<QPushButton>(dialog, id);
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton);
}

// Picks an entry of a combo box as the user would.
void Choose(QWidget& dialog, int id, const QString& text) {
    auto* box = Control<QComboBox>(dialog, id);
    ASSERT_NE(box, nullptr) << id;
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
}

class BridgeDialogs : public ::testing::Test {
protected:
    static std::unique_ptr<MatlibEnv> loadEnv;
    static std::unique_ptr<MR_MaterialLibrary> library;

    static void SetUpTestSuite() {
        // The library builds its global cursor when it loads: give it settings of its own.
        loadEnv = std::make_unique<MatlibEnv>("Lasertype_Prim=CO2\r\n");
        library = std::make_unique<MR_MaterialLibrary>(KORVEX_BIN_DIR);
    }
    static void TearDownTestSuite() { loadEnv.reset(); }

    void SetUp() override {
        ASSERT_TRUE(library->IsLoaded()) << library->LoadError();
        env.reset();
        // The material dialog starts on Birch.
        env = std::make_unique<MatlibEnv>(DialogSettings() +
                                          "[CurrentMaterial]\r\nMaterialName=Birch\r\n");
        CopyTemplateFile(*env);
        WriteFile(env->ProgramFile("english.ini"), EnglishTexts());
        WriteFile(env->ProgramFile("KXMaterial.dat"),
                  MaterialRecord("Acryl") + MaterialRecord("Birch") + MaterialRecord("Cork"));
        driverWindow = std::make_unique<QWidget>();
        driverWindow->resize(300, 200);
        driverWindow->show();
        CloseBoxes();
        folder = std::make_unique<MR_SocketFolder>(sockets.str() + "korvex");
        std::string error;
        ASSERT_EQ(folder->ClaimServer(error), MR_SocketFolder::Claim::Claimed) << error;
        relay = std::make_unique<MR_Relay>(*library);
        server = std::make_unique<MR_Server>(*relay, geteuid());
        ASSERT_TRUE(server->Listen(folder->SocketPath(), error)) << error;
    }

    void SetDriverWindow(const std::string& id) {
        ASSERT_TRUE(platform::WritePrivateProfileString("ThunkStuff", "PrnWindow", id.c_str(),
                                                        "KORVEX95.INI"));
    }
    std::string DriverWindowId() { return std::to_string(uintptr_t(driverWindow->winId())); }
    std::string DriverKey(const char* key) {
        return platform::GetProfileString("ThunkStuff", key, "<missing>", "KORVEX95.INI");
    }

    // Records and closes message boxes. A timer of its own: Qt does not fire a timer again
    // while its handler runs a box's modal loop.
    void CloseBoxes() {
        auto* timer = new QTimer(driverWindow.get());
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes.push_back(box->text().toStdString());
                box->accept();
            }
        });
        timer->start();
    }

    // Runs `script` on the dialog `id` once it is the modal window.
    void WhenOpen(int id, Script script) {
        auto* timer = new QTimer(driverWindow.get());
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [this, timer, id, script] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal->objectName() == QString::number(id) && timer->isActive()) {
                timer->stop();
                timer->deleteLater();
                opened = true;
                script(*modal);
            }
        });
        timer->start();
    }

    // The request from a driver on its own thread, served here.
    Status Ask(uint32_t message, MR_Client::Answer& answer) {
        Status status = Status::NotConnected;
        RunDriver([&] { status = AskBridge(folder->SocketPath(), {message, 0, 0}, answer); });
        return status;
    }

    TempDir sockets;
    std::unique_ptr<MatlibEnv> env;
    std::unique_ptr<QWidget> driverWindow;
    std::unique_ptr<MR_SocketFolder> folder;
    std::unique_ptr<MR_Relay> relay;
    std::unique_ptr<MR_Server> server;
    std::vector<std::string> boxes;
    // A dialog that its script leaves open fails the test instead of waiting without end.
    kxtest::ModalWatchdog watchdog;
    bool opened = false;
};

std::unique_ptr<MatlibEnv> BridgeDialogs::loadEnv;
std::unique_ptr<MR_MaterialLibrary> BridgeDialogs::library;

TEST_F(BridgeDialogs, AChoiceComesBackAsASelectAndCancelSendsNothing) {
    struct Case {
        const char* what;
        uint32_t message;
        int dialog;
        Script script;
        Selects selects;
    };
    const Case cases[] = {
        {"material chosen",
         0x501,
         kMaterialDialog,
         [](QWidget& d) { Click(d, kMaterialOk); },
         {{15125, 15018, "Birch"}}},
        {"material dialog cancelled",
         0x501,
         kMaterialDialog,
         [](QWidget& d) { Click(d, kMaterialCancel); },
         {}},
        {"material dialog escaped",
         0x501,
         kMaterialDialog,
         [](QWidget& d) { QTest::keyClick(&d, Qt::Key_Escape); },
         {}},
        {"size template chosen",
         0x502,
         kSizeDialog,
         [](QWidget& d) {
             Choose(d, kSizeName, "Name plate 80 x 20");
             Click(d, kSizeOk);
         },
         {{15124, 15017, "Name plate 80 x 20"}}},
        {"size dialog cancelled",
         0x502,
         kSizeDialog,
         [](QWidget& d) { Click(d, kSizeCancel); },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opened = false;
        SetDriverWindow(DriverWindowId());
        WhenOpen(c.dialog, c.script);
        MR_Client::Answer answer;
        ASSERT_EQ(Ask(c.message, answer), Status::Answered);
        EXPECT_TRUE(opened);
        EXPECT_EQ(answer.selects, c.selects);
        EXPECT_EQ(answer.result, 0);
        EXPECT_TRUE(boxes.empty());
    }
}

// The dialog's modal loop runs inside the request: another driver's request waits for it, gets
// its own answer after it and none of the dialog's.
TEST_F(BridgeDialogs, RequestsWaitForAnOpenDialog) {
    SetDriverWindow(DriverWindowId());
    MR_Client::Answer other;
    Status otherStatus = Status::NotConnected;
    std::unique_ptr<std::thread> otherDriver;
    std::string nameWhileOpen;
    WhenOpen(kMaterialDialog, [&](QWidget& d) {
        otherDriver = std::make_unique<std::thread>([&] {
            otherStatus = AskBridge(folder->SocketPath(), {0x504, 0, 0}, other);
        });
        // Time enough for the other request to arrive and, were it served now, to be done.
        QDeadlineTimer wait(500);
        while (!wait.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        nameWhileOpen = DriverKey("MaterialName");
        Click(d, kMaterialOk);
    });
    MR_Client::Answer answer;
    ASSERT_EQ(Ask(0x501, answer), Status::Answered);
    ASSERT_NE(otherDriver, nullptr);
    RunDriver([&] { otherDriver->join(); });
    EXPECT_EQ(nameWhileOpen, "<missing>");
    EXPECT_EQ(answer.selects, (Selects{{15125, 15018, "Birch"}}));
    EXPECT_EQ(otherStatus, Status::Answered);
    EXPECT_TRUE(other.selects.empty());
    EXPECT_EQ(DriverKey("MaterialName"), "Acryl");
    EXPECT_EQ(DriverKey("MaterialCount"), "2");
}

// A PrnWindow that names no window: the library reports it and nothing reaches the driver.
TEST_F(BridgeDialogs, AWindowThatCannotBeAttachedSendsNothing) {
    SetDriverWindow("4000000000");
    WhenOpen(kMaterialDialog, [](QWidget& d) { Click(d, kMaterialCancel); });
    MR_Client::Answer answer;
    ASSERT_EQ(Ask(0x501, answer), Status::Answered);
    EXPECT_FALSE(opened);
    EXPECT_TRUE(answer.selects.empty());
    EXPECT_EQ(boxes, std::vector<std::string>{"KVMATDIALOG Attach Fehler"});
}

// The library reports an empty ReqMaterial itself; the driver still gets the values held: zeros.
TEST_F(BridgeDialogs, EmptyRequestedMaterialIsReportedAndAnsweredWithZeros) {
    ASSERT_TRUE(
        platform::WritePrivateProfileString("ThunkStuff", "ReqMaterial", "", "KORVEX95.INI"));
    MR_Client::Answer answer;
    ASSERT_EQ(Ask(0x507, answer), Status::Answered);
    EXPECT_EQ(boxes, std::vector<std::string>{"<KVMAT_GETPARAM> Non valid Material"});
    for (const char* key : {"GraveSpeed", "CutSpeed", "GravePower", "CutPower"})
        EXPECT_EQ(DriverKey(key), "00") << key;
}

// The bridge's dialogs as the operator ends them. OK without a change (Enter in the material
// dialog) leaves the material file, the settings file and the template file as they were, byte
// for byte. A text that is no number, in the thickness or in a cell of the process grid, is
// refused with a message whether the operator presses Enter (OK) or Save; the dialog stays open
// on it and nothing is stored.
TEST_F(BridgeDialogs, AnUntouchedOkChangesNoFileAndATextThatIsNoNumberIsRefused) {
    // The limits of the cutting process's frequency, as an installation holds them (the library
    // writes its defaults of limits it misses).
    ASSERT_TRUE(platform::WritePrivateProfileString("LaserLimits_CO2", "FrequencyMin", "100",
                                                    "KORVEX5.INI"));
    ASSERT_TRUE(platform::WritePrivateProfileString("LaserLimits_CO2", "FrequencyMax", "10000",
                                                    "KORVEX5.INI"));
    // Birch, which the dialog shows, with an engraving and a cutting process.
    WriteFile(env->ProgramFile("KXMaterial.dat"),
              MaterialRecord("Acryl") + MaterialRecord("Birch", 2.0, {kEngrave, kCut}) +
                  MaterialRecord("Cork"));
    const std::vector<std::filesystem::path> stored = {env->ProgramFile("KXMaterial.dat"),
                                                       env->SettingsFile(),
                                                       env->ProgramFile("KXTEMPLATE.INI")};
    auto read = [&] {
        std::vector<std::string> bytes;
        for (const auto& file : stored)
            bytes.push_back(ReadFile(file.string()));
        return bytes;
    };
    struct Case {
        const char* what;
        uint32_t message;
        int dialog;
        Script script;
        size_t refusals;
    };
    // A cell of the first process, as the operator clicks it: one of the columns after the
    // row titles and the colour (power or speed), found from the top of the grid down.
    auto typeIntoCell = [](QWidget& d) {
        QAbstractScrollArea* grid = nullptr;
        for (auto* area : d.findChildren<QAbstractScrollArea*>())
            if (area->objectName() == "1")
                grid = area;
        ASSERT_NE(grid, nullptr);
        QWidget* cells = grid->viewport();
        QLineEdit* editor = nullptr;
        // A click makes a cell current, a click on the current cell edits it.
        for (int y = 2; y < cells->height() && editor == nullptr; y += 4) {
            for (int click = 0; click < 2 && editor == nullptr; ++click) {
                QTest::mouseClick(cells, Qt::LeftButton, {}, QPoint(cells->width() / 3, y));
                for (auto* open :
                     cells->findChildren<QLineEdit*>(QString::number(CDataGridEdit::kId)))
                    if (open->isVisible())
                        editor = open;
            }
        }
        ASSERT_NE(editor, nullptr) << "no cell took an edit";
        editor->selectAll();
        QTest::keyClicks(editor, "2a5");
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_TRUE(d.isVisible()) << "the text was dropped and the dialog closed";
        // The dialog's focus, which it takes back as the message closes.
        EXPECT_EQ(d.focusWidget(), editor);
        EXPECT_EQ(editor->text(), "2a5");
        QTest::keyClick(&d, Qt::Key_Escape);
    };
    const Case cases[] = {
        {"material dialog, Enter", 0x501, kMaterialDialog,
         [](QWidget& d) { QTest::keyClick(&d, Qt::Key_Return); }, 0},
        {"size dialog, OK", 0x502, kSizeDialog, [](QWidget& d) { Click(d, kSizeOk); }, 0},
        {"thickness", 0x501, kMaterialDialog,
         [](QWidget& d) {
             auto* thickness = Control<QLineEdit>(d, kMaterialThickness);
             ASSERT_NE(thickness, nullptr);
             thickness->setFocus();
             thickness->selectAll();
             QTest::keyClicks(thickness, "2a5");
             QTest::keyClick(thickness, Qt::Key_Return);
             EXPECT_TRUE(d.isVisible());
             EXPECT_EQ(d.focusWidget(), thickness);
             QTest::keyClick(&d, Qt::Key_Escape);
         },
         1},
        {"process cell", 0x501, kMaterialDialog, [&](QWidget& d) { typeIntoCell(d); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opened = false;
        boxes.clear();
        const std::vector<std::string> before = read();
        SetDriverWindow(DriverWindowId());
        WhenOpen(c.dialog, c.script);
        MR_Client::Answer answer;
        ASSERT_EQ(Ask(c.message, answer), Status::Answered);
        EXPECT_TRUE(opened);
        EXPECT_EQ(boxes.size(), c.refusals) << (boxes.empty() ? "" : boxes.back());
        for (const std::string& box : boxes)
            EXPECT_NE(box.find("Please enter"), std::string::npos) << box;
        const std::vector<std::string> after = read();
        for (size_t i = 0; i < stored.size(); ++i)
            EXPECT_EQ(after[i], before[i]) << stored[i];
    }
}

} // namespace
