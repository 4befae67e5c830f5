// The walk's second engraver: the whole manager of an installation of its own (the environment
// names its folders) on a simulated engraver of its own on a pseudo-terminal, on a line without
// faults. It tells "ready" once connected, then takes requests on standard input, one a line:
//   burn <plate file> <output file> <job folder>...
// The job files of the folders given are its own (and only those), the plate is opened, the
// settings' fixture set to the plate's own and the plate started; once the run has ended, the
// commands the engraver executed go into the output file, the plate's window closes unsaved and
// the answer is "burnt" (or "failed <why>"). The protocol type is the only argument.
#include "ManagerArgs.h"

#include "jobs/CPlatteDoc.h"
#include "laser/KX_TransState.h"
#include "link/Comm.h"
#include "link/KX_ProtocolType.h"
#include "link/TP_Transport.h"
#include "platform/MessageBox.h"
#include "settings/KX_Settings.h"
#include "shell/CMainFrame.h"
#include "shell/CManagerApp.h"
#include "shell/KX_GraverFrame.h"
#include "shellcore/KX_CommandIds.h"
#include "tests/sim/SimPty.h"
#include "tests/sim/SimThread.h"

#include <QAction>
#include <QPointer>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kDeadlineMs = 10000;
constexpr int kRunDeadlineMs = 120000;
constexpr int kConnectDeadlineMs = 60000;

void Answer(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

class SecondEngraver {
public:
    explicit SecondEngraver(int type) : m_type(type) {}

    // The engraver started and the manager connected to it; the reason where not.
    std::string Start() {
        if (!m_pty.ok())
            return "no pseudo-terminal";
        setenv("KORVEX_COM9", m_pty.devicePath().c_str(), 1);
        kxsim::SimConfig config = kxsim::SimConfig::OfType(m_type);
        config.lineFd = m_pty.slave();
        m_sim = std::make_unique<kxsim::SimThread>(m_pty.master(), std::move(config));
        platform::SetMessageBoxHandler(
            [this](const std::string& text, const std::string&, unsigned style) {
                m_boxes.push_back(text);
                // The plate's own fixture is the settings' already; a changed plate is not saved.
                if ((style & 0xF) == platform::MB_YESNOCANCEL)
                    return int(platform::IDNO);
                return platform::DefaultAnswer(style);
            });
        m_app = kxtest::MakeManagerApp<CManagerApp>();
        if (!m_app->InitInstance())
            return "the manager did not start";
        m_frame = m_app->GetMainFrame();
        KX_Settings& settings = m_app->GetSettings();
        settings.SetSerialPort("COM9");
        settings.SetIgnoreAbsWarn(1);
        settings.SetAutoFocus(false);
        m_frame->UpdateCommandUI();
        if (!m_frame->RunCommand(kx_cmd::ID_CONNECT) || !m_frame->IsConnected())
            return "not connected: " + Boxes();
        if (!QTest::qWaitFor([&] { return !m_sim->Owes(); }, kConnectDeadlineMs))
            return "the engraver owes answers after connecting";
        return {};
    }

    void End() {
        if (m_app && m_frame) {
            m_frame->close();
            m_app->ExitInstance();
        }
        m_app.reset();
        TP_Close();
        Comm_Close();
        SetProtocolType(KX_ProtocolType::Unknown);
        m_sim.reset();
        platform::SetMessageBoxHandler({});
    }

    // The plate file burnt alone with the job files of those folders; the reason where not.
    std::string Burn(const std::string& plate, const std::string& output,
                     const std::vector<std::string>& folders) {
        if (std::string why = TakeJobFiles(folders); !why.empty())
            return why;
        m_boxes.clear();
        if (m_frame->OpenPlate(plate) == nullptr)
            return "the plate did not open: " + Boxes();
        QPointer<KX_GraverFrame> window = m_frame->GetActiveGraverFrame();
        CPlatteDoc* doc = m_frame->GetActivePlatteDoc();
        if (!window || doc == nullptr)
            return "no plate window";
        m_frame->SetRotaryFixture(doc->GetFixtureToBurn());
        if (!QTest::qWaitFor(
                [&] {
                    m_frame->UpdateCommandUI();
                    return m_frame->GetCommandAction(kx_cmd::ID_START)->isEnabled();
                },
                kDeadlineMs))
            return "Start never enabled";
        m_sim->With([](kxsim::SimEngraver& e) {
            e.ClearDelivered();
            e.burner().ClearLog();
        });
        if (!m_frame->RunCommand(kx_cmd::ID_START))
            return "Start did not run";
        // A plate of which nothing can burn does not begin.
        if (m_frame->GetCommands().IsLogPending()) {
            if (!QTest::qWaitFor([&] { return !m_frame->GetCommands().IsLogPending(); },
                                 kRunDeadlineMs))
                return "the run never ended";
            if (!QTest::qWaitFor([&] { return !m_sim->Owes(); }, kDeadlineMs))
                return "the engraver owes answers after the run";
        }
        const std::vector<kxsim::SimCommand> commands =
            m_sim->With([](kxsim::SimEngraver& e) { return e.burner().Executed(); });
        std::ofstream out(output, std::ios::binary | std::ios::trunc);
        for (const kxsim::SimCommand& c : commands) {
            out.put(char(c.opcode));
            out.write(reinterpret_cast<const char*>(c.operands.data()),
                      std::streamsize(c.operands.size()));
        }
        if (!out)
            return "the output was not written";
        out.close();
        doc->SetModifiedFlag(false);
        window->close();
        if (!QTest::qWaitFor([&] { return window.isNull(); }, kDeadlineMs))
            return "the plate's window did not close";
        return {};
    }

private:
    // The job files of the folders, and no others, in this manager's archive.
    std::string TakeJobFiles(const std::vector<std::string>& folders) {
        namespace fs = std::filesystem;
        std::string archive, work;
        m_app->GetSettings().GetArchivePath(archive);
        m_app->GetSettings().GetWorkPath(work);
        std::error_code error;
        for (const std::string& own : {archive, work})
            for (const auto& entry : fs::directory_iterator(own, error))
                if (entry.path().extension() == ".tsf")
                    fs::remove(entry.path(), error);
        for (const std::string& folder : folders)
            for (const auto& entry : fs::directory_iterator(folder, error))
                if (entry.path().extension() == ".tsf")
                    fs::copy_file(entry.path(), fs::path(archive) / entry.path().filename(),
                                  fs::copy_options::overwrite_existing, error);
        return error ? "job files not taken: " + error.message() : "";
    }
    std::string Boxes() const {
        std::string all;
        for (const std::string& box : m_boxes)
            all += (all.empty() ? "" : " | ") + box;
        return all;
    }

    int m_type;
    kxsim::SimPty m_pty;
    std::unique_ptr<kxsim::SimThread> m_sim;
    std::unique_ptr<CManagerApp> m_app;
    CMainFrame* m_frame = nullptr;
    std::vector<std::string> m_boxes;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: walk_second_engraver <protocol type>\n");
        return 2;
    }
    SecondEngraver engraver(std::atoi(argv[1]));
    if (const std::string why = engraver.Start(); !why.empty()) {
        Answer("failed " + why);
        engraver.End();
        return 1;
    }
    Answer("ready");
    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream words(line);
        std::string verb, plate, output;
        words >> verb >> plate >> output;
        if (verb == "quit")
            break;
        std::vector<std::string> folders;
        for (std::string folder; words >> folder;)
            folders.push_back(folder);
        if (verb != "burn" || output.empty()) {
            Answer("failed unknown request: " + line);
            continue;
        }
        const std::string why = engraver.Burn(plate, output, folders);
        Answer(why.empty() ? "burnt" : "failed " + why);
    }
    engraver.End();
    return 0;
}
