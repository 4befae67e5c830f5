// The texts and short replies the controller reads straight from the serial port, outside the
// packet transport: the engraver's error reports "TG n" read while no connection is open, the
// boot replies "RS s s" of a firmware download, and the RAM-clear byte. The first input byte
// picks the reader and how the rest arrives (in pieces of which sizes); the rest is the wire.
// The serial port is replaced at link time by the functions below, and the process clock by
// one that moves a millisecond each time it is read, so that waits pass at once.
//  - Error reports: exactly one report per 'T' 'G' n in the stream (read left to right, not
//    overlapping), "LaserError: " and n with three digits, however the stream is cut.
//  - Boot replies: the engraver answers a frame once the frame is whole, with the next reply of
//    the stream (a prepare-flash frame with the next two); only whole replies are read; the
//    frame counts as accepted exactly when the engraver's last reply was 'R' 'S' 0 0, and
//    status 4, 3 or 5 give their failures.
//  - RAM clear: ends exactly when a 0x02 was among the bytes read.
//  - Identification: taken exactly when its 17 bytes arrived within the attempts, and then only
//    those are read; protocol type and second number are those the reply names, and the
//    engraver information holds the reply as its own parsing of it does.
#include "FuzzTarget.h"
#include "SettingsEnv.h"

#include "foundation/KX_Exception.h"
#include "laser/KX_GraverInfo.h"
#include "laser/KX_Trans.h"
#include "laser/KX_TransHost.h"
#include "link/Comm.h"
#include "link/KX_ProtocolType.h"
#include "platform/MonotonicClock.h"
#include "settings/KX_Catalogue.h"
#include "settings/KX_Settings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The engraver's bytes: `arrived` of them are there, more come with each look at the port.
struct Wire {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t at = 0;
    size_t arrived = 0;
    unsigned pattern = 0; // 0: everything at once; else piece sizes 1 to 4 in turn
    unsigned looks = 0;
    int failOpens = 0; // opens that fail before one succeeds
    bool open = false;
    // Boot frames: bytes arrive only as answers to whole frames written.
    bool answersFrames = false;
    size_t answered = 0;
    std::vector<uint8_t> written;
};
Wire g_wire;

void Arrive() {
    const size_t there =
        g_wire.answersFrames ? std::min(g_wire.size, g_wire.answered) : g_wire.size;
    if (g_wire.pattern == 0) {
        g_wire.arrived = there;
        return;
    }
    const size_t piece = 1 + (g_wire.pattern * 7 + g_wire.looks++ * 3) % 4;
    g_wire.arrived = std::min(there, g_wire.arrived + piece);
}

// A boot frame is lead, type, length, data and check byte; each whole one is answered.
void Written(const uint8_t* data, size_t size) {
    if (!g_wire.answersFrames)
        return;
    std::vector<uint8_t>& w = g_wire.written;
    w.insert(w.end(), data, data + size);
    while (w.size() >= 4 && w.size() >= 4 + size_t(w[3]) + 1) {
        const size_t replies = w[2] == KX_Trans::BootPrepareFlash ? 2 : 1;
        g_wire.answered += replies * KX_Trans::kBootReplyLength;
        w.erase(w.begin(), w.begin() + 4 + w[3] + 1);
    }
}

uint64_t g_clock = 0;

// The main frame as the identification needs it: the engraver information record.
class Host : public KX_TransHost {
public:
    void ShowStatusText(const std::string&, const std::string&) override {}
    void ReportError(const KX_Exception&) override {}
    void ShowErrorBox(const std::string&) override {}
    KX_GraverInfo* GetGraverInfo() override { return &info; }
    void BeginConnect() override {}
    void ConnectProgress(const std::string&, double) override {}
    void ConnectWait(int) override {}
    void RunStatusTimer() override {}
    void EndConnect() override {}
    KX_GraverInfo info;
};

struct Scene {
    kxtest::SettingsEnv env;
    std::unique_ptr<KX_Catalogue> catalogue;
    std::unique_ptr<KX_Settings> settings;
    std::unique_ptr<KX_Trans> trans;
    Host host;

    Scene() {
        platform::SetMonotonicClock([] { return ++g_clock; });
        catalogue = std::make_unique<KX_Catalogue>(env.ProgramDir());
        settings = std::make_unique<KX_Settings>(*catalogue, env.ProgramDir());
        trans = std::make_unique<KX_Trans>(*settings, nullptr, nullptr);
        trans->SetHost(&host);
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

void CheckErrorReports(KX_Trans& trans) {
    std::vector<std::string> expected;
    for (size_t i = 0; i + 2 < g_wire.size;) {
        if (g_wire.data[i] == 'T' && g_wire.data[i + 1] == 'G') {
            char text[32];
            std::snprintf(text, sizeof text, "LaserError: %03u", unsigned(g_wire.data[i + 2]));
            expected.push_back(text);
            i += 3;
        } else {
            ++i;
        }
    }
    // Each look at the port happens when the main frame closed it before (a connect).
    trans.SetErrorPortOpen(false);
    std::vector<std::string> reports;
    for (size_t calls = 0; calls < 4 * g_wire.size + 8; ++calls) {
        std::string text = trans.ReadLaserError();
        if (!text.empty())
            reports.push_back(text);
    }
    KX_FUZZ_CHECK(g_wire.at == g_wire.size);
    KX_FUZZ_CHECK(reports == expected);
}

enum Reply { None, Accepted, Status4, Status3or5, Refused };

Reply Classify(const uint8_t* r) {
    if (r[0] != 'R' || r[1] != 'S' || r[2] != r[3])
        return Refused;
    switch (r[2]) {
    case 0:
        return Accepted;
    case 4:
        return Status4;
    case 3:
    case 5:
        return Status3or5;
    default:
        return Refused;
    }
}

void CheckBootReplies(KX_Trans& trans, bool prepareFlash) {
    int16_t code = 0;
    const unsigned char prepare = 0;
    const unsigned char record[] = {0x34, 0x12, 0x01, 0x00, 0xAA, 0x55};
    try {
        if (prepareFlash)
            trans.SendBootRecord(KX_Trans::BootPrepareFlash, 1, &prepare, true);
        else
            trans.SendBootRecord(KX_Trans::BootData, sizeof record, record, true);
    } catch (const KX_Exception& e) {
        code = e.GetCode();
    }
    // A reply cut short by the end of the stream is dropped before the next frame, unread.
    const size_t whole = g_wire.at - g_wire.at % KX_Trans::kBootReplyLength;
    KX_FUZZ_CHECK(whole == g_wire.at || g_wire.at == g_wire.size);
    std::vector<Reply> replies;
    for (size_t at = 0; at < whole; at += KX_Trans::kBootReplyLength)
        replies.push_back(Classify(g_wire.data + at));
    const Reply last = replies.empty() ? None : replies.back();
    const size_t most = prepareFlash ? 2 : size_t(KX_Trans::kBootAttempts);
    KX_FUZZ_CHECK(replies.size() <= most);
    for (size_t i = 0; i + 1 < replies.size(); ++i)
        KX_FUZZ_CHECK(replies[i] == Refused || (prepareFlash && replies[i] == Accepted));
    switch (code) {
    case 0:
        KX_FUZZ_CHECK(last == Accepted);
        break;
    case kx_code::kBootStatus4:
        KX_FUZZ_CHECK(last == Status4);
        break;
    case kx_code::kBootStatus3or5:
        KX_FUZZ_CHECK(last == Status3or5);
        break;
    case kx_code::kBootRefused:
        KX_FUZZ_CHECK(!prepareFlash && (last == None || last == Refused));
        break;
    case kx_code::kFlashNotPrepared:
        KX_FUZZ_CHECK(prepareFlash && (last == None || last == Refused ||
                                       (replies.size() == 1 && last == Accepted)));
        break;
    default:
        KX_FUZZ_CHECK(!"an unexpected failure");
    }
}

void CheckRamClear(KX_Trans& trans) {
    int16_t code = 0;
    try {
        trans.WaitClearRam();
    } catch (const KX_Exception& e) {
        code = e.GetCode();
    }
    const bool seen = std::memchr(g_wire.data, 0x02, g_wire.at) != nullptr;
    KX_FUZZ_CHECK(code == 0 || code == kx_code::kRamNotCleared);
    KX_FUZZ_CHECK(seen == (code == 0));
}

// What the engraver information shows of an identification.
std::vector<std::string> Identity(const KX_GraverInfo& info) {
    std::vector<std::string> shown(2);
    info.GetFirmwareVersion(shown[0]);
    info.GetModelVersion(shown[1]);
    return shown;
}

void CheckIdentification(Scene& scene) {
    scene.host.info = KX_GraverInfo();
    SetProtocolType(KX_ProtocolType::Unknown);
    SetSecondNumber(0);
    int16_t code = 0;
    try {
        // As a connect does: the transport open at the identification rate first.
        scene.trans->InitCom("COM9");
        scene.trans->CheckConnection();
    } catch (const KX_Exception& e) {
        code = e.GetCode();
    }
    scene.trans->Close();
    const size_t length = KX_Trans::kIdentifyLength;
    if (code != 0) {
        KX_FUZZ_CHECK(code == kx_code::kCheckConnection);
        KX_FUZZ_CHECK(g_wire.at == 0 && g_wire.arrived < length);
        return;
    }
    KX_FUZZ_CHECK(g_wire.at == length);
    const std::string reply(reinterpret_cast<const char*>(g_wire.data), length);
    KX_ProtocolType type = KX_ProtocolType(-1);
    int16_t second = -1;
    KX_Trans::ParseIdentification(reply, type, second);
    KX_FUZZ_CHECK(GetProtocolType() == type && GetSecondNumber() == second);
    KX_GraverInfo expected;
    std::string text = reply;
    expected.ParseIdString(text);
    KX_FUZZ_CHECK(Identity(scene.host.info) == Identity(expected));
}

} // namespace

// The serial port of this program: the fuzz input.
int Comm_Open(const char*, uint32_t, uint16_t queueSize) {
    if (queueSize > 32767 || g_wire.failOpens-- > 0)
        return -1;
    g_wire.open = true;
    return 1;
}
int Comm_Close() {
    bool was = g_wire.open;
    g_wire.open = false;
    return was ? 1 : -1;
}
bool Comm_IsOpen() {
    return g_wire.open;
}
uint32_t Comm_Baud() {
    return g_wire.open ? 19200 : 0;
}
int32_t Comm_PollReceive() {
    if (!g_wire.open)
        return 0;
    Arrive();
    return int32_t(g_wire.arrived - g_wire.at);
}
int Comm_Read(void* buffer, uint32_t* count) {
    size_t n = g_wire.open ? std::min<size_t>(*count, g_wire.arrived - g_wire.at) : 0;
    std::memcpy(buffer, g_wire.data + g_wire.at, n);
    g_wire.at += n;
    *count = uint32_t(n);
    return n > 0 ? 1 : -1;
}
int Comm_Write(PendingWrite** pending, const void* data, uint16_t size, bool) {
    if (!*pending)
        *pending = new PendingWrite;
    if (!g_wire.open)
        return -1;
    Written(static_cast<const uint8_t*>(data), size);
    return 1;
}
int Comm_WaitPendingWrite(PendingWrite** pending, int) {
    delete *pending;
    *pending = nullptr;
    return 1;
}
void Comm_Purge() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 4096)
        return 0;
    Scene& scene = TheScene();
    KX_Trans& trans = *scene.trans;
    const uint8_t pick = data[0];
    g_wire = {data + 1, size - 1, 0, 0, unsigned(pick >> 3), 0, 0, false};
    switch (pick & 3) {
    case 0:
        g_wire.failOpens = (pick & 4) ? 2 : 0;
        CheckErrorReports(trans);
        break;
    case 1:
        g_wire.open = true;
        g_wire.answersFrames = true;
        CheckBootReplies(trans, (pick & 4) != 0);
        break;
    case 2:
        g_wire.open = true;
        CheckRamClear(trans);
        break;
    default:
        CheckIdentification(scene);
        break;
    }
    Comm_Close();
    return 0;
}

std::vector<std::string> kxfuzz::Seeds() {
    auto seed = [](uint8_t pick, const std::string& wire) {
        return std::string(1, char(pick)) + wire;
    };
    const std::string accepted("RS\0\0", 4), refused("RS\1\1", 4), status4("RS\4\4", 4);
    return {
        seed(0, std::string("TG\x05", 3)),
        seed(0x08, "xxTTG*TGTG5 TG"),
        seed(0x14, std::string("\0TG\xff"
                               "GT"
                               "TG\x02",
                               9)),
        seed(1, accepted),
        seed(0x09, refused + refused + "RS\0\1" + accepted),
        seed(1, refused + status4),
        seed(0x11, "RS\x03\x03"),
        seed(5, refused + accepted),
        seed(0x0D, accepted + "RS"),
        seed(2, std::string("\x01\x03\x02", 3)),
        seed(0x0A, std::string(300, 'x') + "\x02"),
        seed(2, "no byte of the clear RAM"),
        seed(3, "4-0203-0405060708"),
        seed(0x0B, "2-0000-0000000000"),
        seed(0x13, "4-01"),
    };
}
