// The print driver's part of a working day, with every program a process of its own as at a
// customer's: the manager runs, the bridge `matrelay` serves the driver (played here through the
// bridge's socket client, reading the answers from the driver's ini file as the driver does),
// and a third program adds a material through the material library's exports. The bridge then
// lists the new material with its parameters, and a job spooled with it gets them in the
// manager, which shows them in its parameter bar.

#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobQueue.h"
#include "jobsui/KX_JobQueueBar.h"
#include "matrelay/MR_Client.h"
#include "matrelay/MR_SocketFolder.h"
#include "matrelay/MR_Wire.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "settings/KX_Catalogue.h"
#include "settings/KX_Settings.h"
#include "shell/CMainFrame.h"
#include "shell/CManagerApp.h"
#include "shell/KX_ParamBar.h"
#include "shellcore/KX_CommandIds.h"
#include "shellcore/KX_ParamBarModel.h"

#include "BridgeProcess.h"
#include "JobFileFixture.h"
#include "ManagerArgs.h"
#include "TempDir.h"
#include "WorkingDayFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

const std::string kSource = KORVEX_SOURCE_DIR;
const std::string kBin = KORVEX_BIN_DIR;
// Generous: every program is a sanitizer build on a shared machine.
constexpr int kProcessMs = 60000;
constexpr int kAnswerMs = 30000;
constexpr int kSpoolMs = 120000;
constexpr char kDriverIni[] = "KORVEX95.INI";
constexpr char kThunk[] = "ThunkStuff";

using Field = KX_ParamBarModel::Field;

// The application with the settings import answered by the operator's choice.
class App : public CManagerApp {
public:
    using CManagerApp::CManagerApp;
    bool ChooseSettingsFile(std::string& path) override {
        path = chosen;
        return !chosen.empty();
    }
    std::string chosen;
};

// A material as another program writes it and as the driver asks for it.
struct NewMaterial {
    std::string name;
    double engraveSpeed;
    double engravePower;
    double cutSpeed;
    double cutPower;
};

// What the driver reads back after 0x507, in its keys' order.
struct DriverParameters {
    std::string graveSpeed, cutSpeed, gravePower, cutPower;
    bool operator==(const DriverParameters&) const = default;
};

std::ostream& operator<<(std::ostream& out, const DriverParameters& p) {
    return out << "GraveSpeed=" << p.graveSpeed << " CutSpeed=" << p.cutSpeed
               << " GravePower=" << p.gravePower << " CutPower=" << p.cutPower;
}

std::string DriverValue(const char* key) {
    return platform::GetProfileString(kThunk, key, "<none>", kDriverIni);
}

// The print driver: one connection to the bridge, one request at a time.
class Driver {
public:
    explicit Driver(const std::string& socketPath) { kxtest::ConnectClient(m_client, socketPath); }

    bool Ask(uint32_t message, uint64_t wParam = 0) {
        MR_Client::Answer answer;
        const MR_Client::Status status = m_client.Send({message, wParam, 0}, answer, kAnswerMs);
        EXPECT_EQ(status, MR_Client::Status::Answered) << MR_Client::StatusText(status);
        EXPECT_EQ(answer.result, 0) << "message " << message;
        return status == MR_Client::Status::Answered;
    }

    // The names as the driver fills its material list: the first and the count, then every
    // further one by its index.
    std::vector<std::string> Materials() {
        std::vector<std::string> names;
        if (!Ask(0x504))
            return names;
        names.push_back(DriverValue("MaterialName"));
        const int count = platform::GetPrivateProfileInt(kThunk, "MaterialCount", -1, kDriverIni);
        EXPECT_GE(count, 0);
        for (int k = 1; k <= count && Ask(0x505, uint64_t(k)); ++k)
            names.push_back(DriverValue("MaterialName"));
        return names;
    }

    DriverParameters Parameters(const std::string& material) {
        EXPECT_TRUE(platform::WritePrivateProfileString(kThunk, "ReqMaterial", material.c_str(),
                                                        kDriverIni));
        if (!Ask(0x507))
            return {};
        return {DriverValue("GraveSpeed"), DriverValue("CutSpeed"), DriverValue("GravePower"),
                DriverValue("CutPower")};
    }

private:
    MR_Client m_client;
};

class WorkingDayDriver : public ::testing::Test {
public:
    void SetUp() override {
        for (const char* folder : {"win", "prog", "runtime"})
            std::filesystem::create_directories(dir.file(folder));
        std::filesystem::permissions(dir.file("runtime"), std::filesystem::perms::owner_all);
        // The installation: the shipped files and the library every program loads from here.
        for (const char* file : {"english.ini", "KORVEX.INI"})
            std::filesystem::copy_file(kSource + "/data/" + file, dir.file("prog") / file);
        std::filesystem::create_symlink(kBin + "/libkvmatdlg.so", dir.file("prog/libkvmatdlg.so"));
        // One folder per platform: offscreen in every test run, xcb under Xvfb (scripts/screens).
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        kShots = kBin + "/../screenshots/workday-driver-" +
                 (platform && *platform ? platform : "default") + "/";
        std::filesystem::create_directories(kShots);
        platform::SetMessageBoxHandler(
            [this](const std::string& text, const std::string&, unsigned style) {
                boxes.push_back(text);
                // A changed plate left open at the end is thrown away, not saved.
                if ((style & 0xF) == platform::MB_YESNOCANCEL)
                    return int(platform::IDNO);
                return platform::DefaultAnswer(style);
            });
    }
    void TearDown() override { platform::SetMessageBoxHandler({}); }

    // The third program; its exit code, -1 when it did not end.
    int AddMaterial(const NewMaterial& m) {
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QString::fromStdString(KORVEX_ADD_MATERIAL),
                      {QString::fromStdString(dir.str() + "prog"), QString::fromStdString(m.name),
                       QString::number(m.engraveSpeed), QString::number(m.engravePower),
                       QString::number(m.cutSpeed), QString::number(m.cutPower)});
        if (!program.waitForFinished(kProcessMs)) {
            program.kill();
            program.waitForFinished(kProcessMs);
            return -1;
        }
        return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    }

    static std::vector<std::string> CatalogueNames(const KX_Catalogue& catalogue) {
        std::vector<std::string> names;
        const KX_MaterialList& list = catalogue.GetMaterialList();
        for (int i = 1; i <= list.GetCount(); ++i)
            names.push_back(list.GetAtIndex(i).GetName().str());
        return names;
    }
    static QString FieldText(const KX_ParamBar& bar, Field field) {
        QWidget* control = bar.GetControl(field);
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            return edit->text();
        if (auto* combo = qobject_cast<QComboBox*>(control))
            return combo->currentText();
        ADD_FAILURE() << "no field " << int(field);
        return {};
    }
    static QStringList ComboNames(const KX_ParamBar& bar) {
        QStringList names;
        if (auto* combo = qobject_cast<QComboBox*>(bar.GetControl(Field::kMaterialName)))
            for (int i = 0; i < combo->count(); ++i)
                names << combo->itemText(i);
        return names;
    }
    void Shot(CMainFrame& frame, const std::string& step) {
        frame.UpdateCommandUI();
        QCoreApplication::processEvents();
        EXPECT_TRUE(frame.grab().save(QString::fromStdString(kShots + step + "-frame.png")));
        if (QToolBar* bar = frame.GetToolBar(kx_cmd::BAR_PARAMETER)) {
            EXPECT_TRUE(
                bar->grab().save(QString::fromStdString(kShots + step + "-parameters.png")));
        }
    }

    std::string kShots;
    kxtest::WindowManager windowManager;
    kxtest::TempDir dir;
    kxtest::ScopedEnv progdir{"KORVEX_PROGDIR", dir.str() + "prog"};
    kxtest::ScopedEnv windir{"KORVEX_WINDIR", dir.str() + "win"};
    kxtest::ScopedEnv data{"XDG_DATA_HOME", dir.str() + "data"};
    kxtest::ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.str() + "runtime"};
    std::vector<std::string> boxes;
};

TEST_F(WorkingDayDriver, AMaterialAddedByAnotherProgramReachesTheDriverAndTheJob) {
    // The first start imports the shipped settings; the catalogue's first read gives the new
    // material file its "Standard". Another program adds two materials while the manager runs.
    auto app = kxtest::MakeManagerApp<App>();
    app->chosen = dir.str() + "prog/KORVEX.INI";
    ASSERT_TRUE(app->InitInstance());
    CMainFrame& frame = *app->GetMainFrame();
    ASSERT_TRUE(kxday::WorkingDayBase::ShowFrame(frame));
    ASSERT_NE(frame.GetActivePlatteDoc(), nullptr);
    ASSERT_EQ(AddMaterial({"Acryl", 12.345, 80, 1.5, 100}), 0);
    ASSERT_EQ(AddMaterial({"Eiche", 0.05, 0.004, 100, 0.5}), 0);
    boxes.clear();

    // The print driver starts the bridge and fills its material list.
    kxtest::BridgeProcess bridge;
    const std::string socket = MR_SocketFolder().SocketPath();
    ASSERT_TRUE(bridge.Start(socket));
    {
        Driver driver(socket);
        EXPECT_EQ(driver.Materials(), (std::vector<std::string>{"Standard", "Acryl", "Eiche"}));
        EXPECT_EQ(driver.Parameters("Acryl"), (DriverParameters{"1234", "150", "8000", "10000"}));
        EXPECT_EQ(driver.Parameters("Eiche"), (DriverParameters{"5", "10000", "", "50"}));
    }

    // A third program adds a material; the bridge, still running, lists it and gives its values.
    const NewMaterial birch{"Birke", 42.5, 63.25, 1.75, 88};
    ASSERT_EQ(AddMaterial(birch), 0);
    {
        Driver driver(socket);
        EXPECT_EQ(driver.Materials(),
                  (std::vector<std::string>{"Standard", "Acryl", "Eiche", "Birke"}));
        EXPECT_EQ(driver.Parameters("Birke"), (DriverParameters{"4250", "175", "6325", "8800"}));
    }

    // The driver spools a job of that material that asks to be placed at once. The manager's
    // own timer finds it, reads the materials again, and places it: the plate takes the job's
    // material, and the parameter bar shows its values.
    std::string spool;
    app->GetSettings().GetSpoolPath(spool);
    kxfix::JobContent job;
    job.jobName = "Birch sign";
    job.materialName = birch.name;
    job.autoPosition = "1";
    job.size = "30.0;15.0";
    job.bitmap->width = 60;
    job.bitmap->height = 30;
    kxfix::WriteJobFile(spool + "birch.tsf", job);
    CPlatteDoc& doc = *frame.GetActivePlatteDoc();
    ASSERT_TRUE(QTest::qWaitFor([&] { return doc.GetJobCount() == 1; }, kSpoolMs))
        << "the manager did not place the spooled job";
    const KX_Job& placed = *doc.GetJobs().GetAt(0);
    EXPECT_EQ(placed.GetName(), "Birch sign");
    const ZD_Material& material = placed.GetMaterial();
    EXPECT_EQ(material.GetName().str(), birch.name);
    EXPECT_FLOAT_EQ(material.GetProcess(1)->GetVelocity(), birch.engraveSpeed);
    EXPECT_FLOAT_EQ(material.GetProcess(1)->GetPower(), birch.engravePower);
    EXPECT_FLOAT_EQ(material.GetProcess(2)->GetVelocity(), birch.cutSpeed);
    EXPECT_FLOAT_EQ(material.GetProcess(2)->GetPower(), birch.cutPower);
    EXPECT_EQ(doc.GetPlatte().GetMaterial().GetName().str(), birch.name);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(CatalogueNames(app->GetCatalogue()),
              (std::vector<std::string>{"Standard", "Acryl", "Eiche", "Birke"}));

    frame.UpdateCommandUI();
    QCoreApplication::processEvents();
    const KX_ParamBar& bar = *frame.GetParamBar();
    const std::map<Field, QString> shown = {
        {Field::kMaterialName, "Birke"}, {Field::kSpeedEngrave, "42.50"},
        {Field::kPowerEngrave, "63.25"}, {Field::kSpeedCut, "1.75"},
        {Field::kPowerCut, "88.00"},
    };
    for (const auto& [field, text] : shown)
        EXPECT_EQ(FieldText(bar, field).toStdString(), text.toStdString()) << int(field);
    EXPECT_EQ(ComboNames(bar), (QStringList{"Acryl", "Birke", "Eiche", "Standard"}))
        << "the operator can choose the new material too";
    Shot(frame, "01-new-material");

    // The operator raises the engraving power, thinks better of it and discards the change with
    // the bar's first button; the status line says what the button does before the click.
    auto* power = qobject_cast<QLineEdit*>(bar.GetControl(Field::kPowerEngrave));
    ASSERT_NE(power, nullptr);
    const auto typePower = [&] {
        power->setFocus();
        power->selectAll();
        QTest::keyClicks(power, "70.5");
        QTest::keyClick(power, Qt::Key_Return);
        EXPECT_TRUE(bar.IsModified());
        frame.UpdateCommandUI();
    };
    typePower();
    QTest::mouseMove(frame.windowHandle(),
                     kxday::ToolPoint(frame, kx_cmd::BAR_PARAMETER, kx_cmd::ID_PARAM_RELOAD));
    QTRY_VERIFY(frame.statusBar()->currentMessage().startsWith("Discards the changed"));
    Shot(frame, "02a-discard-tip");
    kxday::ClickTool(frame, kx_cmd::BAR_PARAMETER, kx_cmd::ID_PARAM_RELOAD);
    EXPECT_FALSE(bar.IsModified());
    EXPECT_EQ(power->text(), "63.25") << "the stored value again";
    EXPECT_FLOAT_EQ(doc.GetPlatte().GetMaterial().GetProcess(1)->GetPower(), birch.engravePower);
    {
        Driver driver(socket);
        EXPECT_EQ(driver.Parameters("Birke"), (DriverParameters{"4250", "175", "6325", "8800"}))
            << "nothing stored";
    }

    // Then the operator raises it again and stores the material with the second button: the
    // driver's next request gets the new value from the bridge.
    typePower();
    QTest::mouseMove(frame.windowHandle(), kxday::ToolPoint(frame, kx_cmd::BAR_PARAMETER,
                                                            kx_cmd::ID_PARAM_SAVE_MATERIAL));
    QTRY_VERIFY(frame.statusBar()->currentMessage().startsWith("Stores the parameters"));
    Shot(frame, "02b-store-tip");
    kxday::ClickTool(frame, kx_cmd::BAR_PARAMETER, kx_cmd::ID_PARAM_SAVE_MATERIAL);
    EXPECT_FALSE(bar.IsModified());
    {
        Driver driver(socket);
        EXPECT_EQ(driver.Parameters("Birke"), (DriverParameters{"4250", "175", "7050", "8800"}));
        EXPECT_EQ(driver.Materials(),
                  (std::vector<std::string>{"Standard", "Acryl", "Eiche", "Birke"}))
            << "stored over its own record";
    }
    Shot(frame, "02-stored");

    EXPECT_EQ(bridge.Close(socket), 0);
    frame.close();
    app->ExitInstance();
}

} // namespace
