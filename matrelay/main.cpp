// matrelay: the print driver's way to the material library. It starts hidden, listens on its
// local socket and serves the driver's requests until the driver sends the close message or the
// program is told to end (SIGTERM, SIGINT, SIGHUP).
#include "matrelay/MR_MaterialLibrary.h"
#include "matrelay/MR_Relay.h"
#include "matrelay/MR_Server.h"
#include "matrelay/MR_SocketFolder.h"
#include "platform/Directories.h"
#include "platform/NumericLocale.h"
#include "platform/PrivateFolder.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

enum ExitCode { kExitNormal = 0, kExitCannotServe = 1 };

int theSignalPipe[2] = {-1, -1};

void OnTerminate(int) {
    const char byte = 0;
    (void)!write(theSignalPipe[1], &byte, 1);
}

// Turns the termination signals into a quit of the event loop, so that the socket file goes.
void QuitOnTerminationSignals(QApplication& app) {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, theSignalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(theSignalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction action {};
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    platform::UseCNumericLocale();
    // The library's dialogs come and go; the bridge runs on without a window.
    app.setQuitOnLastWindowClosed(false);
    // Before the socket answers, so that a driver that saw it answer can also end it.
    QuitOnTerminationSignals(app);

    std::string error;
    // The library's settings need a folder of the user's own.
    if (platform::HomeFolder(error).empty()) {
        std::fprintf(stderr, "matrelay: %s\n", error.c_str());
        return kExitCannotServe;
    }
    MR_SocketFolder folder;
    if (folder.ClaimServer(error) != MR_SocketFolder::Claim::Claimed) {
        std::fprintf(stderr, "matrelay: %s\n", error.c_str());
        return kExitCannotServe;
    }
    // Without the library every request does nothing; the driver still gets its answers.
    const MR_MaterialLibrary library(platform::ProgramDirectory());
    if (!library.IsLoaded())
        std::fprintf(stderr, "matrelay: %s\n", library.LoadError().c_str());
    MR_Relay relay(library);
    MR_Server server(relay, geteuid());
    if (!server.Listen(folder.SocketPath(), error)) {
        std::fprintf(stderr, "matrelay: %s\n", error.c_str());
        return kExitCannotServe;
    }
    QObject::connect(&server, &MR_Server::CloseRequested, &app, &QCoreApplication::quit);
    app.exec();
    return kExitNormal;
}
