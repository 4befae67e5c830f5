// The simulated engraver as a program: creates a pseudo-terminal (or serves a given device),
// prints "DEVICE <path>", answers the host on it and takes fault commands on standard input.
#include "tests/sim/SimEngraver.h"
#include "tests/sim/SimPty.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <sstream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// Printed for any argument not recognised; main then exits with 2.
void Usage() {
    std::fprintf(
        stderr, "usage: korvex_engraver_sim [--type 2|4] [--baud N] [--id TEXT] [--device PATH]\n"
                "       [--short-status] [--high-water N] [--drain BYTES_PER_S]\n"
                "       [--fault-percent P] [--seed S]\n"
                "commands on standard input: nak N | drop-ack N | late-ack MS N |\n"
                "  corrupt-header N | corrupt-payload N | noise N | hold on|off |\n"
                "  silence on|off | error N | status BIT on|off | head X Y Z | start-key |\n"
                "  stop-key | lid open|closed | exhaust-stop | error-split N BYTES MS |\n"
                "  lose-job-frame N | drop-job-answer N | answer-delay MS | busy-missing K |\n"
                "  job-start-answered-first on|off [READ_MS] | stop-at frame N|taken|paused|off |\n"
                "  claim-status WORD|off | claim-records HEXBYTES|off | quit\n"
                "--firmware VERSION TYPE BAUD: identifies as that version and switches to BAUD\n");
}

// "claim-status 0x9082" (any base C reads), "claim-records 2dffffffffffffffff": what every
// answer claims from now on; "off" ends the claim.
bool Claim(kxsim::SimFaults& f, const std::string& what, const std::string& value) {
    // Only two words reach here, so anything other than "claim-status" means claim-records.
    const bool status = what == "claim-status";
    if (value == "off") {
        if (status)
            f.claimedStatus.reset();
        else
            f.claimedRecords.clear();
        return true;
    }
    if (status) {
        // Base 0 reads "0x9082" as hex, a leading 0 as octal and anything else as decimal. Text
        // that is not a number gives 0, and the value is cut to 16 bits.
        f.claimedStatus = uint16_t(std::strtoul(value.c_str(), nullptr, 0));
        return true;
    }
    // Checks the value before clearing, so a rejected value leaves the old claim in place; Command
    // then reports it as an unknown command.
    if (value.size() % 2 != 0 ||
        value.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    f.claimedRecords.clear();
    // Each pair of hex digits becomes one byte: "2dff" gives 0x2D, 0xFF.
    for (size_t i = 0; i < value.size(); i += 2)
        f.claimedRecords.push_back(uint8_t(std::stoul(value.substr(i, 2), nullptr, 16)));
    return true;
}

// "stop-at frame N", "stop-at taken", "stop-at paused", "stop-at off".
bool StopAt(kxsim::SimFaults& f, const std::string& moment, std::istringstream& in) {
    using kxsim::SimStopKey;
    long n = 0;
    // "frame" with no readable number, or any other word, returns false, which Command reports as
    // unknown.
    if (moment == "frame" && in >> n) {
        f.stopKey = SimStopKey::JobFrame;
        f.stopFrame = int(n);
    } else if (moment == "taken" || moment == "paused" || moment == "off") {
        f.stopKey = moment == "taken"    ? SimStopKey::JobTaken
                    : moment == "paused" ? SimStopKey::Paused
                                         : SimStopKey::Off;
    } else {
        return false;
    }
    return true;
}

// Returns false only for "quit". A known word whose arguments fail to parse falls through the
// chain to the "unknown command" message. For hold, silence, status and lid, any word other than
// "on" or "open" switches the setting off.
bool Command(kxsim::SimEngraver& sim, const std::string& line) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    auto& f = sim.faults();
    long a = 0, b = 0, c = 0;
    std::string flag;
    if (word == "quit")
        return false;
    if (word == "nak" && in >> a)
        f.nak = int(a);
    else if (word == "drop-ack" && in >> a)
        f.dropAck = int(a);
    else if (word == "late-ack" && in >> a >> b)
        f.lateAckMs = int(a), f.lateAcks = int(b);
    else if (word == "corrupt-header" && in >> a)
        f.corruptHeader = int(a);
    else if (word == "corrupt-payload" && in >> a)
        f.corruptPayload = int(a);
    else if (word == "noise" && in >> a)
        f.noiseBytes = int(a);
    else if (word == "hold" && in >> flag)
        f.hold = flag == "on";
    else if (word == "silence" && in >> flag)
        f.silent = flag == "on";
    else if (word == "error" && in >> a)
        sim.SendErrorReport(uint8_t(a));
    else if (word == "status" && in >> a >> flag)
        sim.SetStatusBit(int(a), flag == "on");
    else if (word == "head" && in >> a >> b >> c)
        sim.SetHead(uint32_t(a), uint32_t(b), uint32_t(c));
    else if (word == "start-key")
        sim.PressStartKey();
    else if (word == "stop-key")
        sim.PressStopKey();
    else if (word == "lid" && in >> flag)
        sim.SetLidOpen(flag == "open");
    else if (word == "exhaust-stop")
        sim.StopExhaust();
    else if (word == "error-split" && in >> a >> b >> c)
        sim.SendErrorReportSplit(uint8_t(a), size_t(b), int(c));
    else if (word == "lose-job-frame" && in >> a)
        f.loseJobFrame = int(a);
    else if (word == "drop-job-answer" && in >> a)
        f.dropJobAnswer = int(a);
    else if (word == "answer-delay" && in >> a)
        f.answerDelayMs = int(a);
    else if (word == "busy-missing" && in >> a)
        f.busyMissingEvery = int(a);
    else if (word == "job-start-answered-first" && in >> flag) {
        f.answerJobStartFirst = flag == "on";
        // READ_MS is optional and defaults to 0 when missing or not a number.
        f.jobStartReadMs = in >> a ? int(a) : 0;
    } else if (word == "stop-at" && in >> flag && StopAt(f, flag, in))
        return true;
    else if ((word == "claim-status" || word == "claim-records") && in >> flag &&
             Claim(f, word, flag))
        return true;
    else if (!word.empty())
        std::fprintf(stderr, "unknown command: %s\n", line.c_str());
    // A blank line falls through every branch and is ignored.
    return true;
}

} // namespace

int main(int argc, char** argv) {
    kxsim::SimConfig config;
    std::string device;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Moves `i` past the value so it is not read again as an option; a missing value reads as
        // "", which atoi and strtoul turn into 0.
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
        if (arg == "--type")
            config.protocolType = std::atoi(next());
        else if (arg == "--baud")
            config.baud = uint32_t(std::strtoul(next(), nullptr, 10));
        else if (arg == "--id")
            config.idReply = next();
        else if (arg == "--device")
            device = next();
        else if (arg == "--short-status")
            config.longStatus = false;
        else if (arg == "--high-water")
            config.highWater = std::strtoul(next(), nullptr, 10);
        else if (arg == "--drain")
            config.drainBytesPerSecond = uint32_t(std::strtoul(next(), nullptr, 10));
        else if (arg == "--fault-percent")
            config.faultPercent = unsigned(std::atoi(next()));
        else if (arg == "--seed")
            config.seed = uint32_t(std::strtoul(next(), nullptr, 10));
        else if (arg == "--firmware") {
            std::string version = next();
            int type = std::atoi(next());
            uint32_t baud = uint32_t(std::strtoul(next(), nullptr, 10));
            // Only the protocol type, the identification reply and the working rate are taken from
            // the firmware profile; every other setting from the command line stays as given.
            kxsim::SimConfig firmware = kxsim::SimConfig::Firmware(version, type, baud);
            config.protocolType = firmware.protocolType;
            config.idReply = firmware.idReply;
            config.workingBaud = firmware.workingBaud;
        } else {
            Usage();
            return 2;
        }
    }
    // A type 4 engraver whose reply still equals the default gets a type 4 reply. An --id that
    // repeats the default text is replaced too.
    if (config.protocolType == 4 && config.idReply == kxsim::SimConfig{}.idReply)
        config.idReply = "4.02-KXSIM-V2.410";

    // The pair is created even when --device is given, but it is used only when no device is
    // named.
    kxsim::SimPty pty;
    int fd = -1;
    std::string path;
    if (device.empty()) {
        if (!pty.ok()) {
            std::perror("pseudo-terminal");
            return 1;
        }
        fd = pty.master();
        path = pty.devicePath();
        // Without --device, the engraver reads the rate from the slave end that the simulator
        // holds open.
        config.lineFd = pty.slave(); // the rate the host sets on its end
    } else {
        fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            std::perror(device.c_str());
            return 1;
        }
        termios tio{};
        // A device that is not a terminal fails tcgetattr and is served as it is.
        if (tcgetattr(fd, &tio) == 0) {
            cfmakeraw(&tio);
            tcsetattr(fd, TCSANOW, &tio);
        }
        path = device;
    }
    // Flushed at once so that a process reading through a pipe learns the path before any serving
    // begins.
    std::printf("DEVICE %s\n", path.c_str());
    std::fflush(stdout);

    kxsim::SimEngraver sim(fd, config);
    sim.SetKeepDelivered(false);
    sim.SetLog([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    std::string pending;
    bool stdinOpen = true;
    for (;;) {
        // The engraver is serviced on every pass, and standard input is polled with no wait, so
        // commands never hold up answers.
        sim.Service(5);
        if (!stdinOpen)
            continue;
        pollfd p{0, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0)
            continue;
        char buffer[256];
        ssize_t n = read(0, buffer, sizeof buffer);
        if (n <= 0) {
            // After end of input or a read error, no more commands are read, and the loop keeps
            // serving with no way left to exit through "quit".
            stdinOpen = false; // keep serving without commands
            continue;
        }
        pending.append(buffer, size_t(n));
        // Runs every complete line. A partial line waits in `pending` for the next read, so a last
        // line without a newline is never run.
        for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (!Command(sim, line))
                return 0;
        }
    }
}
