// matrelayctl: sends one request to the bridge as the print driver does and prints the answer:
// each Select as "select <command> <combo box> <text>", then the [ThunkStuff] keys of
// KORVEX95.INI that the request answers in, then "done <result>". The answer keys are cleared
// before the request, so that a key the bridge did not write shows as "<key> not written"
// instead of an earlier answer.
#include "matrelay/MR_Client.h"
#include "matrelay/MR_Relay.h"
#include "matrelay/MR_SocketFolder.h"
#include "platform/NumericLocale.h"
#include "platform/PrivateFolder.h"
#include "platform/Profile.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// 0 means the bridge answered MR_Relay::kDone, or help was asked for. 1 means no answer, including
// a missing home folder, a failed connection or a key that could not be written. 2 is a bad
// command line, and 3 is an answer with any other result.
enum ExitCode {
    kExitAnswered = 0,
    kExitNoAnswer = 1,
    kExitUsage = 2,
    kExitFailedRequest = 3,
    kExitHelp = kExitAnswered
};

// Names are matched exactly and before any number parsing, so "first" and "0x504" give the same
// request.
const std::map<std::string, uint32_t> kMessageNames = {
    {"material-dialog", mr_wire::kMsgMaterialDialog},
    {"size-dialog", mr_wire::kMsgSizeDialog},
    {"open", mr_wire::kMsgOpenDatabase},
    {"first", mr_wire::kMsgFirstNameAndCount},
    {"name", mr_wire::kMsgNameByIndex},
    {"close", mr_wire::kMsgCloseDatabase},
    {"params", mr_wire::kMsgLaserParameters},
    {"quit", mr_wire::kMsgClose},
};

// The keys each message answers in.
std::vector<const char*> AnswerKeys(uint32_t message) {
    // Any message not listed, named or numeric, gets no keys, so nothing is cleared before it or
    // printed after it.
    switch (message) {
    case mr_wire::kMsgFirstNameAndCount:
        return {"MaterialName", "MaterialCount"};
    case mr_wire::kMsgNameByIndex:
        return {"MaterialName"};
    case mr_wire::kMsgLaserParameters:
        return {"GraveSpeed", "CutSpeed", "GravePower", "CutPower"};
    default:
        return {};
    }
}

// The default shown comes from a fresh MR_SocketFolder, the same one main starts with when -s is
// absent.
int Usage(FILE* out = stderr, int exitCode = kExitUsage) {
    std::fprintf(out,
                 "usage: matrelayctl [-s SOCKET] [-t MS] [-w WINDOW] [-m MATERIAL] MESSAGE "
                 "[WPARAM [LPARAM]]\n"
                 "  MESSAGE   a number (0x501 to 0x507, 0x10 ends the bridge) or one of\n"
                 "            material-dialog size-dialog open first name close params quit\n"
                 "  -s        the bridge's socket (default %s)\n"
                 "  -t        wait at most MS milliseconds for the answer (default: no limit)\n"
                 "  -w        write PrnWindow (the driver's window for the dialogs) first\n"
                 "  -m        write ReqMaterial (the material of params) first\n"
                 "  -h        print this help\n",
                 MR_SocketFolder().SocketPath().c_str());
    // Help passes stdout and kExitHelp; every error path uses the stderr defaults.
    return exitCode;
}

// Names what was wrong on the command line, then the usage.
int BadArgument(const char* what, const char* argument = nullptr) {
    // The argument is quoted, so an empty or spaced value is still visible.
    if (argument != nullptr)
        std::fprintf(stderr, "matrelayctl: %s: '%s'\n", what, argument);
    else
        std::fprintf(stderr, "matrelayctl: %s\n", what);
    return Usage();
}

// A whole number in decimal, hex (0x) or octal (0); false when the text is anything else.
template <class T> bool ParseNumber(const char* text, T& value) {
    // errno is cleared because strtoll and strtoull set it only on a range error. end == text
    // rejects an empty or non-numeric start, and *end rejects trailing text: "0x10" gives 16,
    // "010" gives 8, "12abc" fails.
    errno = 0;
    char* end = nullptr;
    if constexpr (std::is_signed_v<T>)
        value = T(std::strtoll(text, &end, 0));
    else
        value = T(std::strtoull(text, &end, 0));
    return errno == 0 && end != text && *end == '\0';
}

// Writes the key, or removes it when the value is null.
bool WriteDriverKey(const char* key, const char* value) {
    // The section and file are those that PrintAnswerKeys reads back.
    if (platform::WritePrivateProfileString(MR_Relay::kSection, key, value, MR_Relay::kDriverIni))
        return true;
    std::fprintf(stderr, "matrelayctl: cannot write [%s] %s of %s\n", MR_Relay::kSection, key,
                 MR_Relay::kDriverIni);
    return false;
}

// Stops at the first key that cannot be removed; WriteDriverKey has already reported it.
bool ClearAnswerKeys(uint32_t message) {
    for (const char* key : AnswerKeys(message))
        if (!WriteDriverKey(key, nullptr))
            return false;
    return true;
}

void PrintAnswerKeys(uint32_t message) {
    // Passed as the default; a result equal to it means the key is absent, so a key written empty
    // still prints as "Key=".
    constexpr const char* kNotWritten = "\x01";
    for (const char* key : AnswerKeys(message)) {
        const std::string value =
            platform::GetProfileString(MR_Relay::kSection, key, kNotWritten, MR_Relay::kDriverIni);
        if (value == kNotWritten)
            std::printf("%s not written\n", key);
        else
            std::printf("%s=%s\n", key, value.c_str());
    }
}

} // namespace

int main(int argc, char** argv) {
    // The answers are read from the settings folder, which needs a folder of the user's own.
    if (std::string error; platform::HomeFolder(error).empty()) {
        std::fprintf(stderr, "matrelayctl: %s\n", error.c_str());
        return kExitNoAnswer;
    }
    QCoreApplication app(argc, argv);
    platform::UseCNumericLocale();

    std::string socketPath = MR_SocketFolder().SocketPath();
    int timeoutMs = -1;
    const char* window = nullptr;
    const char* material = nullptr;
    int i = 1;
    // Options come only before MESSAGE. A lone "-" ends them and is taken as MESSAGE, while a
    // negative MESSAGE such as "-1" is read as an unknown option.
    for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; ++i) {
        const std::string option = argv[i];
        if (option == "-h" || option == "--help")
            return Usage(stdout, kExitHelp);
        if (option != "-s" && option != "-t" && option != "-w" && option != "-m")
            return BadArgument("unknown option", argv[i]);
        // Every option but -h takes the next argument as its value, even one that starts with '-'.
        // A repeated option keeps its last value.
        if (i + 1 >= argc)
            return BadArgument("the option needs a value", argv[i]);
        const char* value = argv[++i];
        // -t takes 0 or more; the -1 it starts with is passed on as no limit.
        if (option == "-s")
            socketPath = value;
        else if (option == "-t" && !(ParseNumber(value, timeoutMs) && timeoutMs >= 0))
            return BadArgument("-t needs a number of milliseconds, not", value);
        else if (option == "-w")
            window = value;
        else if (option == "-m")
            material = value;
    }
    // i now points at MESSAGE, with at most WPARAM and LPARAM after it: four arguments from i name
    // argv[i + 3] as the first one too many.
    if (i >= argc)
        return BadArgument("no MESSAGE given");
    if (argc - i > 3)
        return BadArgument("too many arguments from", argv[i + 3]);

    mr_wire::Request request;
    if (const auto named = kMessageNames.find(argv[i]); named != kMessageNames.end())
        request.message = named->second;
    else if (!ParseNumber(argv[i], request.message))
        return BadArgument("MESSAGE is neither a number nor a message name", argv[i]);
    // WPARAM goes through strtoull and LPARAM through strtoll; one that is left out stays 0.
    if (argc - i > 1 && !ParseNumber(argv[i + 1], request.wParam))
        return BadArgument("WPARAM is not a number", argv[i + 1]);
    if (argc - i > 2 && !ParseNumber(argv[i + 2], request.lParam))
        return BadArgument("LPARAM is not a number", argv[i + 2]);

    MR_Client client;
    std::string error;
    // Connects before any key is written, so an absent bridge leaves the driver's keys untouched.
    if (!client.Connect(socketPath, timeoutMs, error)) {
        std::fprintf(stderr, "matrelayctl: %s\n", error.c_str());
        return kExitNoAnswer;
    }
    // PrnWindow and ReqMaterial are written first and the answer keys cleared last, right before
    // Send, so an earlier answer cannot pass for this one.
    if ((window && !WriteDriverKey("PrnWindow", window)) ||
        (material && !WriteDriverKey("ReqMaterial", material)) || !ClearAnswerKeys(request.message))
        return kExitNoAnswer;

    MR_Client::Answer answer;
    const MR_Client::Status status = client.Send(request, answer, timeoutMs);
    // Selects are printed before the status is checked, so those received before a failure still
    // show.
    for (const mr_wire::Select& select : answer.selects)
        std::printf("select %u %u %s\n", unsigned(select.command), unsigned(select.comboBox),
                    select.text.c_str());
    if (status != MR_Client::Status::Answered) {
        std::fprintf(stderr, "matrelayctl: %s\n", MR_Client::StatusText(status));
        return kExitNoAnswer;
    }
    // Keys are read only once Done has arrived, when the bridge has finished writing them.
    PrintAnswerKeys(request.message);
    std::printf("done %lld\n", static_cast<long long>(answer.result));
    // Any other result still prints the keys and "done", but exits with kExitFailedRequest.
    return answer.result == MR_Relay::kDone ? kExitAnswered : kExitFailedRequest;
}
