#pragma once

#include <functional>

// SIGTERM and SIGINT end the manager as closing its main window does (settings saved, job log
// closed): the signal is carried through a pipe into the event loop, where `onSignal` runs.
// Install once, after the application object exists.
void KX_InstallTerminationSignal(std::function<void()> onSignal);
