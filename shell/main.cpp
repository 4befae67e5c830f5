#include "platform/HeapReserve.h"
#include "platform/PrivateFolder.h"
#include "platformui/CloseAfterFirstPaint.h"
#include "platformui/DialogScript.h"
#include "platformui/FontConfigPreload.h"
#include "platformui/LazyIconStyle.h"
#include "shell/CMainFrame.h"
#include "shell/CManagerApp.h"
#include "shell/KX_TerminationSignal.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Somewhat more than the heap a start with a large material database takes (about 5 MB).
constexpr std::size_t kStartHeap = 6 << 20;

} // namespace

int main(int argc, char** argv) {
    // Brought in at once rather than faulted in page by page while the program starts.
    platform::ReserveHeap(kStartHeap);
    // The settings and the user's folders need a folder of the user's own; a start without one
    // is refused before anything is written.
    if (std::string error; platform::HomeFolder(error).empty()) {
        std::fprintf(stderr, "manager: %s\n", error.c_str());
        return EXIT_FAILURE;
    }
    // The font configuration is read while the libraries, the settings and the catalogue load.
    platformui::FontConfigPreload fonts;
    CManagerApp app(argc, argv);
    // Tests that start the program answer its dialogs through a script; unset, nothing changes.
    // Builds without tests read no script.
    platformui::InstallDialogScriptFromEnvironment();
    // Pictures of the style that no one shows (a toolbar's extension button) are never loaded.
    platformui::InstallLazyIconStyle();
    // A termination request ends the program as closing its window does; during start-up it
    // cancels the dialog that shows.
    KX_InstallTerminationSignal([&app] {
        if (CMainFrame* frame = app.GetMainFrame())
            frame->close();
        else
            QApplication::closeAllWindows();
    });
    fonts.Wait();
    // A start that fails (settings not imported, job log not opened) has told the user why; the
    // caller learns it from the exit status.
    if (!app.InitInstance()) {
        app.ExitInstance();
        return EXIT_FAILURE;
    }
#ifdef KORVEX_TEST_HOOKS
    // Start-up timing and tests: the program ends as soon as its main window has painted.
    if (std::getenv("KORVEX_EXIT_AFTER_START"))
        platformui::CloseAfterFirstPaint(app.GetMainFrame());
#endif
    int code = app.exec();
    int exitCode = app.ExitInstance();
    return code != 0 ? code : exitCode;
}
