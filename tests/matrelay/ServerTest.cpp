// The bridge's server inside the test process, with the driver played by a client on a thread of
// its own while this thread runs the event loop.
#include "DriverThread.h"
#include "RelayEnv.h"

#include "matrelay/MR_Client.h"
#include "matrelay/MR_MaterialLibrary.h"
#include "matrelay/MR_Relay.h"
#include "matrelay/MR_Server.h"
#include "matrelay/MR_SocketFolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using kxtest::RelayEnv;
using Status = MR_Client::Status;

// One request on a new connection; the status of its answer.
Status Ask(const std::string& socketPath, const mr_wire::Request& request,
           MR_Client::Answer& answer) {
    Status status = Status::NotConnected;
    kxtest::RunDriver([&] { status = kxtest::AskBridge(socketPath, request, answer); });
    return status;
}

TEST(Server, PeersOfAnotherUserAreRefused) {
    RelayEnv env;
    env.WriteMaterials({{"Acryl", 1, 2, 3, 4}});
    env.WriteDriverSection({});
    const MR_MaterialLibrary library(KORVEX_BIN_DIR);
    ASSERT_TRUE(library.IsLoaded()) << library.LoadError();
    MR_Relay relay(library);
    MR_SocketFolder folder;
    std::string error;
    ASSERT_EQ(folder.ClaimServer(error), MR_SocketFolder::Claim::Claimed) << error;
    struct Case {
        uid_t allowed;
        bool answered;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {geteuid() + 1, false, {}},
        {geteuid(), true, {"MaterialName=Acryl", "MaterialCount=0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.allowed);
        MR_Server server(relay, c.allowed);
        ASSERT_TRUE(server.Listen(folder.SocketPath(), error)) << error;
        MR_Client::Answer answer;
        const Status status = Ask(folder.SocketPath(), {0x504, 0, 0}, answer);
        if (c.answered) {
            EXPECT_EQ(status, Status::Answered);
        } else {
            // The server drops a refused peer at once: depending on timing the client sees the
            // drop while connecting or while waiting for its answer, never an answer.
            EXPECT_TRUE(status == Status::ConnectionLost || status == Status::NotConnected)
                << MR_Client::StatusText(status);
        }
        EXPECT_EQ(env.DriverSection(), c.after);
    }
}

// A real peer of another user: a child process that became "nobody" reaches the socket (its
// folder and file opened up for the test) and is refused by its credentials alone.
TEST(Server, APeerThatBecameAnotherUserIsRefused) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can become another user";
    constexpr uid_t kNobody = 65534;
    enum ChildResult { kClosedUnanswered = 0, kAnswered = 2, kReadFailed = 3, kNoConnection = 4 };
    RelayEnv env;
    env.WriteMaterials({{"Acryl", 1, 2, 3, 4}});
    const MR_MaterialLibrary library(KORVEX_BIN_DIR);
    ASSERT_TRUE(library.IsLoaded()) << library.LoadError();
    MR_Relay relay(library);
    kxtest::TempDir open;
    const std::string path = open.str() + "MATRELAY";
    ASSERT_EQ(chmod(open.path().c_str(), 0777), 0);
    struct Case {
        bool becomeNobody;
        int childResult;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {true, kClosedUnanswered, {}},
        {false, kAnswered, {"MaterialName=Acryl", "MaterialCount=0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.becomeNobody);
        env.WriteDriverSection({});
        MR_Server server(relay, geteuid());
        std::string error;
        ASSERT_TRUE(server.Listen(path, error)) << error;
        ASSERT_EQ(chmod(path.c_str(), 0777), 0);
        const std::string request = mr_wire::Encode(mr_wire::Request{0x504, 0, 0});
        const pid_t child = fork();
        if (child == 0) {
            // Plain system calls only between fork and exit.
            if (c.becomeNobody && (setgid(kNobody) != 0 || setuid(kNobody) != 0))
                _exit(kNoConnection);
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
            if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
                _exit(kNoConnection);
            (void)!write(fd, request.data(), request.size());
            char answer[64];
            const ssize_t n = read(fd, answer, sizeof answer);
            // A close with the request unread resets the connection.
            if (n == 0 || (n < 0 && errno == ECONNRESET))
                _exit(kClosedUnanswered);
            _exit(n > 0 ? kAnswered : kReadFailed);
        }
        ASSERT_GT(child, 0);
        int status = 0;
        QDeadlineTimer deadline(20000);
        while (waitpid(child, &status, WNOHANG) == 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.childResult);
        EXPECT_EQ(env.DriverSection(), c.after);
    }
}

} // namespace
