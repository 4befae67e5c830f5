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
        Status status;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {geteuid() + 1, Status::ConnectionLost, {}},
        {geteuid(), Status::Answered, {"MaterialName=Acryl", "MaterialCount=0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.allowed);
        MR_Server server(relay, c.allowed);
        ASSERT_TRUE(server.Listen(folder.SocketPath(), error)) << error;
        MR_Client::Answer answer;
        EXPECT_EQ(Ask(folder.SocketPath(), {0x504, 0, 0}, answer), c.status);
        EXPECT_EQ(env.DriverSection(), c.after);
    }
}

} // namespace
