// kxaccesscode: sets the service access code that opens the Service settings, or takes the
// delivered one back. The code is read from standard input, never from the command line (where
// other users could see it in the process list); on a terminal it is asked for twice without
// echo. Only its salted digest is stored, in [Service] AccessCode of KORVEX5.INI.
#include "platform/Directories.h"
#include "platform/PrivateFolder.h"
#include "platform/Profile.h"
#include "settings/KX_ServiceAccessCode.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

enum ExitCode { kExitDone = 0, kExitFailed = 1, kExitUsage = 2 };

std::string SettingsFile() {
    return platform::FindFileNoCase(platform::WindowsDirectoryPath(), "KORVEX5.INI");
}

int Usage(FILE* out, int exitCode) {
    std::fprintf(out,
                 "usage: kxaccesscode [--reset]\n"
                 "  Reads a new service access code from standard input (on a terminal: asked\n"
                 "  twice, not shown) and stores its digest in [%s] %s of %s.\n"
                 "  --reset   removes the stored code: the delivered code applies again\n"
                 "  -h        print this help\n",
                 KX_ServiceAccessCode::kSection, KX_ServiceAccessCode::kKey,
                 SettingsFile().c_str());
    return exitCode;
}

// One line of standard input; on a terminal after a prompt and with the echo off.
bool ReadCode(const char* prompt, std::string& code) {
    const bool terminal = isatty(STDIN_FILENO) != 0;
    termios saved{};
    if (terminal) {
        std::fprintf(stderr, "%s", prompt);
        std::fflush(stderr);
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const bool read = static_cast<bool>(std::getline(std::cin, code));
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fprintf(stderr, "\n");
    }
    return read;
}

// The Password dialog hands its entry over in the language file's code page: printable ASCII
// reads the same in every one of them.
bool IsUsableCode(const std::string& code) {
    for (unsigned char c : code)
        if (c < 0x20 || c > 0x7E)
            return false;
    return !code.empty();
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2)
        return Usage(stderr, kExitUsage);
    // The settings need a folder of the user's own.
    if (std::string error; platform::HomeFolder(error).empty()) {
        std::fprintf(stderr, "kxaccesscode: %s\n", error.c_str());
        return kExitFailed;
    }
    if (argc == 2) {
        const std::string option = argv[1];
        if (option == "-h" || option == "--help")
            return Usage(stdout, kExitDone);
        if (option != "--reset")
            return Usage(stderr, kExitUsage);
        platform::WindowsDirectory();
        if (!platform::WritePrivateProfileString(KX_ServiceAccessCode::kSection,
                                                 KX_ServiceAccessCode::kKey, nullptr,
                                                 "KORVEX5.INI")) {
            std::fprintf(stderr, "kxaccesscode: cannot write %s\n", SettingsFile().c_str());
            return kExitFailed;
        }
        std::printf("The delivered access code applies again (%s).\n", SettingsFile().c_str());
        return kExitDone;
    }

    std::string code;
    if (!ReadCode("New service access code: ", code)) {
        std::fprintf(stderr, "kxaccesscode: no code given; nothing was changed\n");
        return kExitFailed;
    }
    if (!IsUsableCode(code)) {
        std::fprintf(stderr, "kxaccesscode: the code must be letters, digits and other printable "
                             "ASCII characters; nothing was changed\n");
        return kExitFailed;
    }
    if (isatty(STDIN_FILENO) != 0) {
        std::string again;
        if (!ReadCode("The same code again: ", again) || again != code) {
            std::fprintf(stderr, "kxaccesscode: the two entries differ; nothing was changed\n");
            return kExitFailed;
        }
    }
    platform::WindowsDirectory();
    if (!KX_ServiceAccessCode::Store(code)) {
        std::fprintf(stderr, "kxaccesscode: cannot write %s; nothing was changed\n",
                     SettingsFile().c_str());
        return kExitFailed;
    }
    std::printf("The new service access code is stored in %s.\n", SettingsFile().c_str());
    return kExitDone;
}
