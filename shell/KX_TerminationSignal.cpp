/*
 * Turns SIGTERM and SIGINT into a call in the Qt event loop through a self-pipe. The handler only
 * writes a byte to the non-blocking pipe. A socket notifier on the read end then drains the pipe
 * and runs the callback.
 */
#include "shell/KX_TerminationSignal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Read and write ends, -1 until installed; a valid read end marks the installation as done.
int g_pipe[2] = {-1, -1};

void OnSignal(int) {
    char byte = 1;
    // Only async-signal-safe calls here; a full pipe already carries a wake-up.
    [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &byte, 1);
}

} // namespace

void KX_InstallTerminationSignal(std::function<void()> onSignal) {
    // A second call, or a failed pipe, installs nothing, and that onSignal is never called.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    // Parented to the application object, which owns it.
    auto* notifier =
        new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [handler = std::move(onSignal)] {
                         char buffer[16];
                         // Draining every byte lets several quick signals cause one call and stops
                         // the notifier firing again; the non-blocking read returns -1 once the
                         // pipe is empty.
                         while (::read(g_pipe[0], buffer, sizeof(buffer)) > 0) {
                         }
                         handler();
                     });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}
