// The bridge program played against as the print driver plays it: requests over its socket,
// answers in the driver's ini file and in the frames that come back.
#include "BridgeProcess.h"
#include "RelayEnv.h"

#include "matrelay/MR_Client.h"
#include "matrelay/MR_Wire.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>

#include <csignal>
#include <filesystem>

namespace {

using kxtest::BridgeProcess;
using kxtest::ConnectClient;
using kxtest::RelayEnv;
using kxtest::RelayMaterial;
using Lines = std::vector<std::string>;
using Status = MR_Client::Status;

// The bound on every answer, connection and tool run in this file.
constexpr int kAnswerMs = 20000;
// The exit code of a bridge that ends without serving, as both a second bridge while the first
// serves and a linked socket folder show.
constexpr int kExitCannotServe = 1;

// In file order these are Acryl, Birch, Cork. MaterialCount is answered as the index of the last
// material: 2 for these three and 0 for one. A name request picks by that index, so 0 is Acryl and
// 2 is Cork.
const std::vector<RelayMaterial> kThree = {
    {"Acryl", 12.345, 80, 1.5, 100},
    {"Birch", 0.05, 0.004, 100, 0.5},
    {"Cork", 33, 44, 55, 66},
};

// Sends one request on a new connection and expects a plain answer: result 0, no Selects.
void ExpectPlainAnswer(const std::string& socketPath, const mr_wire::Request& request) {
    MR_Client client;
    if (!ConnectClient(client, socketPath))
        return;
    MR_Client::Answer answer;
    ASSERT_EQ(client.Send(request, answer, kAnswerMs), Status::Answered);
    EXPECT_EQ(answer.result, 0);
    EXPECT_TRUE(answer.selects.empty());
}

class Bridge : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_bridge.Start(m_env.SocketPath())); }
    // Every test of the fixture starts with a bridge answering on the environment's socket.
    // TearDown closes it, expecting exit code 0, only when the test has not already ended it.
    void TearDown() override {
        if (m_bridge.IsRunning()) {
            EXPECT_EQ(m_bridge.Close(m_env.SocketPath()), 0);
        }
    }

    RelayEnv m_env;
    BridgeProcess m_bridge;
};

// Each row rewrites the materials and the driver's section, sends one request on a new connection,
// and compares the section line by line afterwards. That checks the order too: keys already there
// are replaced in place and new ones are appended.
TEST_F(Bridge, EveryMessageAnswersThroughTheDriverIni) {
    struct Row {
        const char* what;
        std::vector<RelayMaterial> materials;
        Lines before;
        uint32_t message;
        uint64_t wParam;
        Lines after;
    };
    // The parameter rows show each value ×100 under keys in an order other than the one the
    // materials list them in. Acryl's 12.345, 80, 1.5 and 100 become GraveSpeed=1234,
    // GravePower=8000, CutSpeed=150 and CutPower=10000. Birch's 0.004 gives an empty GravePower,
    // and an unknown material gets 00 in all four keys. With wParam 0x7fff0001 only the low word,
    // 1, picks the name: Birch.
    const Row rows[] = {
        {"first name and count of three",
         kThree,
         {},
         0x504,
         0,
         {"MaterialName=Acryl", "MaterialCount=2"}},
        {"first name and count of one",
         {{"Oak", 1, 2, 3, 4}},
         {},
         0x504,
         0,
         {"MaterialName=Oak", "MaterialCount=0"}},
        {"an empty file gets its default material",
         {},
         {},
         0x504,
         0,
         {"MaterialName=Standard", "MaterialCount=0"}},
        {"earlier answers replaced, other keys kept",
         kThree,
         {"PrnWindow=0", "MaterialName=old", "MaterialCount=7", "ReqMaterial=Cork"},
         0x504,
         0,
         {"PrnWindow=0", "MaterialName=Acryl", "MaterialCount=2", "ReqMaterial=Cork"}},
        {"name 0",
         kThree,
         {"MaterialCount=2"},
         0x505,
         0,
         {"MaterialCount=2", "MaterialName=Acryl"}},
        {"name at the count",
         kThree,
         {"MaterialCount=2"},
         0x505,
         2,
         {"MaterialCount=2", "MaterialName=Cork"}},
        {"name past the count",
         kThree,
         {"MaterialCount=2", "MaterialName=old"},
         0x505,
         3,
         {"MaterialCount=2", "MaterialName=old"}},
        {"name by the low word of wParam",
         kThree,
         {"MaterialCount=2"},
         0x505,
         0x7fff0001,
         {"MaterialCount=2", "MaterialName=Birch"}},
        {"name without a count", kThree, {}, 0x505, 1, {}},
        {"name past the file keeps the last",
         kThree,
         {"MaterialCount=5"},
         0x505,
         4,
         {"MaterialCount=5", "MaterialName=Cork"}},
        {"parameters in the driver's order",
         kThree,
         {"ReqMaterial=Acryl"},
         0x507,
         0,
         {"ReqMaterial=Acryl", "GraveSpeed=1234", "CutSpeed=150", "GravePower=8000",
          "CutPower=10000"}},
        {"small parameters",
         kThree,
         {"ReqMaterial=Birch"},
         0x507,
         0,
         {"ReqMaterial=Birch", "GraveSpeed=5", "CutSpeed=10000", "GravePower=", "CutPower=50"}},
        {"parameters of an unknown material are zeros",
         kThree,
         {"ReqMaterial=Walnut", "GraveSpeed=1", "CutPower=2"},
         0x507,
         0,
         {"ReqMaterial=Walnut", "GraveSpeed=00", "CutPower=00", "CutSpeed=00", "GravePower=00"}},
        {"open writes nothing", kThree, {"MaterialName=old"}, 0x503, 0, {"MaterialName=old"}},
        {"close writes nothing", kThree, {"MaterialName=old"}, 0x506, 0, {"MaterialName=old"}},
        {"material dialog without PrnWindow", kThree, {}, 0x501, 0, {}},
        {"material dialog with PrnWindow 0", kThree, {"PrnWindow=0"}, 0x501, 0, {"PrnWindow=0"}},
        {"size dialog with PrnWindow no number",
         kThree,
         {"PrnWindow=none"},
         0x502,
         0,
         {"PrnWindow=none"}},
        {"unknown message", kThree, {"MaterialName=old"}, 0x508, 5, {"MaterialName=old"}},
        {"window command", kThree, {"MaterialName=old"}, 0x111, 15125, {"MaterialName=old"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        m_env.WriteMaterials(row.materials);
        m_env.WriteDriverSection(row.before);
        ExpectPlainAnswer(m_env.SocketPath(), {row.message, row.wParam, 0});
        EXPECT_EQ(m_env.DriverSection(), row.after);
    }
}

// Requests of one connection are served in order, on the same connection.
TEST_F(Bridge, ServesOneConnectionsRequestsInOrder) {
    m_env.WriteMaterials(kThree);
    m_env.WriteDriverSection({});
    MR_Client client;
    ASSERT_TRUE(ConnectClient(client, m_env.SocketPath()));
    MR_Client::Answer answer;
    for (uint32_t message : {0x503u, 0x504u, 0x506u})
        ASSERT_EQ(client.Send({message, 0, 0}, answer, kAnswerMs), Status::Answered);
    // Three requests in one write, answered one after the other.
    m_env.WriteDriverSection({"MaterialCount=2"});
    // 0x999 is no message that writes. After the three Sends, the section therefore holds the name
    // from the last pipelined request, index 2 (Cork), which wrote over the Birch of index 1.
    const std::string three = mr_wire::Encode(mr_wire::Request{0x505, 1, 0}) +
                              mr_wire::Encode(mr_wire::Request{0x999, 0, 0}) +
                              mr_wire::Encode(mr_wire::Request{0x505, 2, 0});
    // The three requests go out in a single write, so the bridge has to split them apart itself.
    ASSERT_TRUE(client.SendBytes(three, kAnswerMs));
    // Each Send returns at the next Done: the third is the last pipelined request's.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(client.Send({0x999, 0, 0}, answer, kAnswerMs), Status::Answered);
    EXPECT_EQ(m_env.DriverSection(), (Lines{"MaterialCount=2", "MaterialName=Cork"}));
}

TEST_F(Bridge, MalformedRequestsCloseOnlyTheirConnection) {
    m_env.WriteMaterials(kThree);
    const std::string request = mr_wire::Encode(mr_wire::Request{0x504, 0, 0});
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Each case puts bytes the bridge cannot take in front of a valid request on one connection.
    // Frames of the kinds the bridge sends back, Done and Select, are refused too when a client
    // sends them.
    const Case cases[] = {
        {"length 0", std::string("\0\0", 2)},
        {"length above the limit", std::string("\xff\xff", 2) + request},
        {"unknown kind", std::string("\0\1\x07", 3)},
        {"request too short", std::string("\0\3\1\5\4", 5)},
        {"a Done frame", mr_wire::Encode(mr_wire::Done{0})},
        {"a Select frame", mr_wire::Encode(mr_wire::Select{15125, 15018, "Acryl"})},
        {"text", "GET / HTTP/1.0\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_env.WriteDriverSection({});
        MR_Client client;
        ASSERT_TRUE(ConnectClient(client, m_env.SocketPath()));
        ASSERT_TRUE(client.SendBytes(c.bytes + request, kAnswerMs));
        // The bridge closes that connection instead of skipping ahead to the valid request.
        EXPECT_TRUE(client.WaitForClose(kAnswerMs));
        // The request behind the garbage was not served; the bridge serves the next peer.
        EXPECT_EQ(m_env.DriverSection(), Lines{});
        // A fresh connection is still served, so the bridge itself kept running.
        ExpectPlainAnswer(m_env.SocketPath(), {0x504, 0, 0});
        EXPECT_EQ(m_env.DriverSection(), (Lines{"MaterialName=Acryl", "MaterialCount=2"}));
    }
}

TEST_F(Bridge, TruncatedRequestsHoldNobodyUp) {
    m_env.WriteMaterials(kThree);
    m_env.WriteDriverSection({"MaterialCount=2"});
    const std::string request = mr_wire::Encode(mr_wire::Request{0x505, 2, 0});
    // One peer leaves in the middle of a request, another stops half-way and stays.
    {
        MR_Client leaving;
        ASSERT_TRUE(ConnectClient(leaving, m_env.SocketPath()));
        // Seven bytes of the request, and then the end of the block disconnects this peer.
        ASSERT_TRUE(leaving.SendBytes(request.substr(0, 7), kAnswerMs));
    }
    MR_Client halfWay;
    ASSERT_TRUE(ConnectClient(halfWay, m_env.SocketPath()));
    // Twelve bytes, and this peer stays connected while another peer is served.
    ASSERT_TRUE(halfWay.SendBytes(request.substr(0, 12), kAnswerMs));
    ExpectPlainAnswer(m_env.SocketPath(), {0x505, 1, 0});
    EXPECT_EQ(m_env.DriverSection(), (Lines{"MaterialCount=2", "MaterialName=Birch"}));
    // The rest of the half-way request completes it; then it is served.
    ASSERT_TRUE(halfWay.SendBytes(request.substr(12), kAnswerMs));
    MR_Client::Answer answer;
    ASSERT_EQ(halfWay.Send({0x999, 0, 0}, answer, kAnswerMs), Status::Answered);
    // The completed request was served with its index 2, Cork, which replaced the Birch written
    // for the other peer.
    EXPECT_EQ(m_env.DriverSection(), (Lines{"MaterialCount=2", "MaterialName=Cork"}));
}

TEST_F(Bridge, AnswersGoOnlyToThePeerThatAsked) {
    m_env.WriteMaterials(kThree);
    // A raw socket that connects and never sends. After two answers go to the other peer, it has
    // nothing to read and is still connected.
    QLocalSocket watching;
    watching.connectToServer(QString::fromStdString(m_env.SocketPath()));
    ASSERT_TRUE(watching.waitForConnected(kAnswerMs));
    MR_Client asking;
    ASSERT_TRUE(ConnectClient(asking, m_env.SocketPath()));
    MR_Client::Answer answer;
    // The first answer was written before the second is: a copy to the watcher would be there.
    ASSERT_EQ(asking.Send({0x504, 0, 0}, answer, kAnswerMs), Status::Answered);
    ASSERT_EQ(asking.Send({0x506, 0, 0}, answer, kAnswerMs), Status::Answered);
    EXPECT_FALSE(watching.waitForReadyRead(100));
    EXPECT_EQ(watching.bytesAvailable(), 0);
    EXPECT_EQ(watching.state(), QLocalSocket::ConnectedState);
}

TEST_F(Bridge, ToolSendsARequestAndPrintsTheAnswer) {
    m_env.WriteMaterials(kThree);
    m_env.WriteDriverSection({});
    struct Case {
        QStringList arguments;
        const char* output;
        int exitCode;
        const char* error = "";
    };
    const QString socket = QString::fromStdString(m_env.SocketPath());
    const std::string missing = m_env.SocketPath() + ".none";
    const std::string noBridge =
        "matrelayctl: no bridge is listening: there is no socket " + missing + "\n";
    // Exit code 0 is an answer, 1 is no bridge listening, and 2 is a bad command line. "1283" is
    // 0x503 written in decimal, a message that writes nothing, so only its Done is printed.
    const Case cases[] = {
        {{"first"}, "MaterialName=Acryl\nMaterialCount=2\ndone 0\n", 0},
        // Past MaterialCount the bridge writes no name: the earlier answer is not shown as its.
        {{"name", "3"}, "MaterialName not written\ndone 0\n", 0},
        {{"0x505", "2"}, "MaterialName=Cork\ndone 0\n", 0},
        {{"-m", "Acryl", "-t", "20000", "params"},
         "GraveSpeed=1234\nCutSpeed=150\nGravePower=8000\nCutPower=10000\ndone 0\n",
         0},
        {{"-s", socket, "1283"}, "done 0\n", 0},
        {{"-w", "0", "material-dialog"}, "done 0\n", 0},
        {{"-s", socket + ".none", "first"}, "", 1, noBridge.c_str()},
        // A bad command line names what was wrong before the usage.
        {{"sideways"},
         "",
         2,
         "matrelayctl: MESSAGE is neither a number nor a message name: "
         "'sideways'\n"},
        {{"-t", "soon", "first"},
         "",
         2,
         "matrelayctl: -t needs a number of milliseconds, not: 'soon'\n"},
        {{"-t", "-5", "first"},
         "",
         2,
         "matrelayctl: -t needs a number of milliseconds, not: '-5'\n"},
        {{"name", "1", "2", "3"}, "", 2, "matrelayctl: too many arguments from: '3'\n"},
        {{"name", "one"}, "", 2, "matrelayctl: WPARAM is not a number: 'one'\n"},
        {{"name", "1", "2x"}, "", 2, "matrelayctl: LPARAM is not a number: '2x'\n"},
        {{"-x", "first"}, "", 2, "matrelayctl: unknown option: '-x'\n"},
        {{"first", "-m"}, "", 2, "matrelayctl: WPARAM is not a number: '-m'\n"},
        {{"-m"}, "", 2, "matrelayctl: the option needs a value: '-m'\n"},
        {{}, "", 2, "matrelayctl: no MESSAGE given\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QProcess tool;
        tool.start(QString(KORVEX_BIN_DIR) + "/matrelayctl", c.arguments);
        ASSERT_TRUE(tool.waitForFinished(kAnswerMs));
        EXPECT_EQ(tool.readAllStandardOutput().toStdString(), c.output);
        const std::string error = tool.readAllStandardError().toStdString();
        if (c.exitCode != 2) {
            EXPECT_EQ(error, c.error);
        } else {
            // For a usage error only the first line of standard error is compared exactly, and the
            // usage text must follow it.
            EXPECT_EQ(error.substr(0, error.find('\n') + 1), c.error);
            EXPECT_NE(error.find("\nusage: matrelayctl"), std::string::npos) << error;
        }
        EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tool.exitCode(), c.exitCode);
    }
    // The section gathers what the successful runs wrote, in the order each key first appeared.
    // That is the count from "first", Cork from "0x505 2", Acryl's parameters, and PrnWindow=0
    // from the run with -w 0.
    EXPECT_EQ(m_env.DriverSection(),
              (Lines{"MaterialCount=2", "MaterialName=Cork", "ReqMaterial=Acryl", "GraveSpeed=1234",
                     "CutSpeed=150", "GravePower=8000", "CutPower=10000", "PrnWindow=0"}));
}

// Help is an answer, not a usage error: it goes to standard output and the tool exits with 0.
TEST(BridgeTool, HelpListsTheOptionsAndSucceeds) {
    QProcess tool;
    tool.start(QString(KORVEX_BIN_DIR) + "/matrelayctl", {"-h"});
    ASSERT_TRUE(tool.waitForFinished(kAnswerMs));
    const std::string help = tool.readAllStandardOutput().toStdString();
    // rfind at position 0 checks that the help starts with the usage line.
    EXPECT_EQ(help.rfind("usage: matrelayctl", 0), 0u) << help;
    EXPECT_NE(help.find("-h        print this help"), std::string::npos) << help;
    EXPECT_EQ(tool.readAllStandardError().toStdString(), "");
    EXPECT_EQ(tool.exitCode(), 0);
}

// A driver ini file that cannot be written is not answered as success.
TEST_F(Bridge, AKeyThatCannotBeWrittenIsReported) {
    m_env.WriteMaterials(kThree);
    std::filesystem::remove(m_env.WindowsDir() / "KORVEX95.INI");
    // A folder in place of the driver ini file makes every write fail. Requests that write answer
    // -1, while those that write nothing still answer 0.
    std::filesystem::create_directory(m_env.WindowsDir() / "KORVEX95.INI");
    // (0x507 would read an empty ReqMaterial, which the library reports in a box of its own.)
    const std::pair<uint32_t, int64_t> cases[] = {
        {0x504, -1}, {0x505, -1}, {0x503, 0}, {0x506, 0}, {0x508, 0}};
    for (const auto& [message, result] : cases) {
        SCOPED_TRACE(message);
        MR_Client client;
        ASSERT_TRUE(ConnectClient(client, m_env.SocketPath()));
        MR_Client::Answer answer;
        ASSERT_EQ(client.Send({message, 0, 0}, answer, kAnswerMs), Status::Answered);
        EXPECT_EQ(answer.result, result);
    }
}

TEST_F(Bridge, SecondBridgeRefusesWhileOneServes) {
    BridgeProcess second;
    // The second bridge exits with kExitCannotServe while the first keeps answering, as the
    // request below shows.
    EXPECT_EQ(second.RunToEnd(), kExitCannotServe);
    m_env.WriteMaterials(kThree);
    m_env.WriteDriverSection({});
    ExpectPlainAnswer(m_env.SocketPath(), {0x504, 0, 0});
    EXPECT_EQ(m_env.DriverSection(), (Lines{"MaterialName=Acryl", "MaterialCount=2"}));
}

TEST_F(Bridge, SocketLeftByADeadBridgeIsTakenOver) {
    // SIGKILL ends the bridge before it removes its socket: Terminate reports the crash as -1, and
    // the socket file stays behind for the next bridge to take over. With m_bridge no longer
    // running, TearDown sends no close message.
    EXPECT_EQ(m_bridge.Terminate(SIGKILL), -1);
    ASSERT_TRUE(std::filesystem::exists(m_env.SocketPath()));
    BridgeProcess next;
    ASSERT_TRUE(next.Start(m_env.SocketPath()));
    m_env.WriteMaterials(kThree);
    m_env.WriteDriverSection({});
    ExpectPlainAnswer(m_env.SocketPath(), {0x504, 0, 0});
    EXPECT_EQ(m_env.DriverSection(), (Lines{"MaterialName=Acryl", "MaterialCount=2"}));
    EXPECT_EQ(next.Close(m_env.SocketPath()), 0);
}

TEST_F(Bridge, EndsOnTheCloseMessageOrSignalAndRemovesItsSocket) {
    // The close message and SIGTERM both give exit code 0 and remove the socket file; TearDown
    // then finds nothing running.
    EXPECT_EQ(m_bridge.Close(m_env.SocketPath()), 0);
    EXPECT_FALSE(std::filesystem::exists(m_env.SocketPath()));
    BridgeProcess next;
    ASSERT_TRUE(next.Start(m_env.SocketPath()));
    EXPECT_EQ(next.Terminate(SIGTERM), 0);
    EXPECT_FALSE(std::filesystem::exists(m_env.SocketPath()));
}

TEST(BridgeFolder, RuntimeFolderIsMadePrivate) {
    RelayEnv env;
    const std::filesystem::path folder = std::filesystem::path(env.SocketPath()).parent_path();
    std::filesystem::create_directory(folder);
    // The folder is left open to everyone before the bridge starts, and the bridge narrows it to
    // the owner alone.
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    BridgeProcess bridge;
    ASSERT_TRUE(bridge.Start(env.SocketPath()));
    EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all);
    EXPECT_EQ(bridge.Close(env.SocketPath()), 0);
}

TEST(BridgeFolder, LinkInPlaceOfTheFolderIsRefused) {
    RelayEnv env;
    const std::filesystem::path folder = std::filesystem::path(env.SocketPath()).parent_path();
    std::filesystem::create_directory(env.Path("elsewhere"));
    // A symbolic link stands where the socket folder goes. The bridge exits with 1 and creates
    // nothing in the folder the link points to.
    std::filesystem::create_directory_symlink(env.Path("elsewhere"), folder);
    BridgeProcess bridge;
    EXPECT_EQ(bridge.RunToEnd(), kExitCannotServe);
    EXPECT_TRUE(std::filesystem::is_empty(env.Path("elsewhere")));
}

// Without the library, or with a library that lacks exports, a request does nothing but answer.
TEST(BridgeLibrary, MissingLibraryOrExportsMakeRequestsDoNothing) {
    struct Case {
        const char* what;
        QString programDir;
        QString workingDir;
    };
    const QString bin = KORVEX_BIN_DIR;
    // KORVEX_PROGDIR takes one of three values. It points at the test's own folder, which holds no
    // library, or at a library lacking some exports, or at the relative "bin" with the working
    // directory set to the parent of the real bin folder.
    const Case cases[] = {
        {"no library in the program directory", QString(), QString()},
        {"a library without the name and parameter exports", KORVEX_PARTIAL_LIBRARY_DIR, QString()},
        // A relative program directory would let the working directory choose the code.
        {"a relative program directory", "bin", QFileInfo(bin).absolutePath()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RelayEnv env;
        env.WriteMaterials(kThree);
        const Lines before = {"MaterialCount=2", "ReqMaterial=Acryl", "PrnWindow=1"};
        env.WriteDriverSection(before);
        BridgeProcess bridge;
        bridge.SetEnv("KORVEX_PROGDIR", c.programDir.isEmpty()
                                            ? QString::fromStdString(env.Path("").string())
                                            : c.programDir);
        if (!c.workingDir.isEmpty())
            bridge.SetWorkingDirectory(c.workingDir);
        ASSERT_TRUE(bridge.Start(env.SocketPath()));
        // All seven messages, the two dialog messages included, answer plainly with result 0. The
        // section, PrnWindow=1 included, stays as it was.
        for (uint32_t message : {0x501u, 0x502u, 0x503u, 0x504u, 0x505u, 0x506u, 0x507u})
            ExpectPlainAnswer(env.SocketPath(), {message, 1, 0});
        EXPECT_EQ(env.DriverSection(), before);
        EXPECT_EQ(bridge.Close(env.SocketPath()), 0);
    }
}

} // namespace
