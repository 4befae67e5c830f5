// Firmware updates against the simulated engraver: what it received is compared with the files,
// byte for byte and frame by frame.
#include "TempDir.h"
#include "TransFixture.h"
#include "foundation/KX_Exception.h"
#include "laser/KX_DownloadProgress.h"
#include "laser/KX_FirmwareUpdate.h"
#include "link/KX_ProtocolType.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace kxtest {
namespace {

using Bytes = std::vector<unsigned char>;

struct Rec {
    uint32_t address;
    Bytes data;
};

std::string HexLine(uint8_t type, uint16_t address, const Bytes& data) {
    Bytes bytes = {uint8_t(data.size()), uint8_t(address >> 8), uint8_t(address), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    std::string line = ":";
    char hex[3];
    for (unsigned char b : bytes) {
        sum += b;
        std::snprintf(hex, sizeof hex, "%02X", b);
        line += hex;
    }
    std::snprintf(hex, sizeof hex, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + hex + "\r\n";
}

// An Intel HEX file of the records, with linear address records where the upper half changes.
std::string HexText(const std::vector<Rec>& records) {
    std::string text = "; generated\r\n";
    uint32_t upper = 0;
    for (const Rec& r : records) {
        if ((r.address >> 16) != upper) {
            upper = r.address >> 16;
            text += HexLine(4, 0, {uint8_t(upper >> 8), uint8_t(upper)});
        }
        text += HexLine(0, uint16_t(r.address), r.data);
    }
    return text + HexLine(1, 0, {});
}

std::vector<Rec> MakeRecords(int count, uint32_t start, size_t size, int seed) {
    std::vector<Rec> records;
    for (int i = 0; i < count; ++i) {
        Rec r{start + uint32_t(i * size), {}};
        for (size_t k = 0; k < size; ++k)
            r.data.push_back(uint8_t(seed * 31 + i * 7 + int(k) * 13));
        records.push_back(r);
    }
    return records;
}

Bytes LittleEndianAddress(uint32_t address) {
    return {uint8_t(address), uint8_t(address >> 8), uint8_t(address >> 16),
            uint8_t(address >> 24)};
}

Bytes DataOf(const std::vector<Rec>& records) {
    Bytes all;
    for (const Rec& r : records)
        all.insert(all.end(), r.data.begin(), r.data.end());
    return all;
}

// The main frame's progress window: texts shown, and Cancel pressed on command.
class DownloadHost : public KX_DownloadProgress {
public:
    void Open(const std::string& title, const std::string& text) override {
        opened.push_back(title + "|" + text);
        if (onOpen)
            onOpen();
    }
    bool Show(const std::string& text, double fraction) override {
        if (texts.empty() || texts.back() != text)
            texts.push_back(text);
        last = fraction;
        return !cancelAt.empty() && text.find(cancelAt) != std::string::npos ? false : true;
    }
    void Reset() override {}
    void Close() override { ++closed; }
    void EnableCancel(bool enable) override { cancelEnabled = enable; }

    std::vector<std::string> opened, texts;
    double last = -1;
    int closed = 0;
    bool cancelEnabled = true;
    std::string cancelAt;
    std::function<void()> onOpen; // runs once the engraver is in download mode
};

class FirmwareDownload : public TransTest {
protected:
    FirmwareDownload() {
        m_trans->SetDownloadProgress(&m_download);
        HoldClockForEngraver();
    }

    void Describe(const std::vector<std::string>& names, const char* start = nullptr) {
        std::string text = "[Firmware]\nFilecount=" + std::to_string(names.size()) + "\n";
        for (size_t i = 0; i < names.size(); ++i)
            text += "File[" + std::to_string(i) + "]=" + names[i] + "\n";
        if (start)
            text += std::string("StartAddress=") + start + "\n";
        WriteFile(m_dir.file("Update.kvu"), text);
    }
    void AddHex(const std::string& name, const std::vector<Rec>& records) {
        WriteFile(m_dir.file(name), HexText(records));
    }
    // Prepares and runs the update; the failure's code, or 0.
    int Update(bool type4) {
        KX_FirmwareUpdate update(*m_trans, type4);
        try {
            update.Prepare(m_dir.file("Update.kvu").string());
            update.Run();
            return 0;
        } catch (const KX_Exception& e) {
            m_trans->EndFirmwareUpdate();
            return e.GetCode();
        }
    }
    std::vector<kxsim::SimBootFrame> Frames() {
        return Sim([](kxsim::SimEngraver& e) { return e.bootFrames(); });
    }

    TempDir m_dir;
    DownloadHost m_download;
    std::vector<Rec> m_loader1 = MakeRecords(3, 0x0000, 16, 1);
    std::vector<Rec> m_loader2 = MakeRecords(2, 0x0100, 8, 2);
    // Crosses a 64 KiB boundary: the second half carries a linear address record.
    std::vector<Rec> m_main = MakeRecords(6, 0xFFD0, 16, 3);
};

TEST_F(FirmwareDownload, Type2LoadersGoRawThenRecordsAsBootFramesThenTheFlash) {
    AddHex("loader1.hex", m_loader1);
    AddHex("Loader2.HEX", m_loader2);
    AddHex("MAIN.hex", m_main);
    Describe({"loader1.hex", "LOADER2.hex", "main.HEX"}, "0x010000");
    StartBootEngraver(DataOf(m_loader1).size() + DataOf(m_loader2).size());
    SetClockSpeed(0.5); // boot replies have 40 ms to come
    ASSERT_EQ(Update(false), 0);

    EXPECT_EQ(GetProtocolType(), KX_ProtocolType::Type2);
    EXPECT_EQ(Sim([](kxsim::SimEngraver& e) { return e.downloads(); }), 1u);
    Bytes raw = DataOf(m_loader1);
    Bytes second = DataOf(m_loader2);
    raw.insert(raw.end(), second.begin(), second.end());
    EXPECT_EQ(Sim([](kxsim::SimEngraver& e) { return e.bootRaw(); }), raw);
    EXPECT_TRUE(Sim([](kxsim::SimEngraver& e) { return e.ramCleared(); }));

    std::vector<kxsim::SimBootFrame> frames = Frames();
    ASSERT_EQ(frames.size(), m_main.size() + 2);
    for (size_t i = 0; i < m_main.size(); ++i) {
        SCOPED_TRACE(i);
        Bytes expected = LittleEndianAddress(m_main[i].address);
        expected.insert(expected.end(), m_main[i].data.begin(), m_main[i].data.end());
        EXPECT_EQ(frames[i].type, 0);
        EXPECT_EQ(frames[i].data, expected);
        EXPECT_TRUE(frames[i].checkOk);
    }
    EXPECT_EQ(frames[m_main.size()].type, 1);
    EXPECT_EQ(frames[m_main.size()].data, Bytes{0});
    // Every digit of the start address counts: 0x010000 programs from 0x10000.
    EXPECT_EQ(frames.back().type, 3);
    EXPECT_EQ(frames.back().data, LittleEndianAddress(0x10000));
    EXPECT_TRUE(frames.back().checkOk);

    EXPECT_EQ(m_download.opened, (std::vector<std::string>{"Korvex Firmware Update|Download "
                                                           "file 1 of 3"}));
    EXPECT_NE(std::find(m_download.texts.begin(), m_download.texts.end(),
                        "Download file 3 of 3: MAIN.HEX"),
              m_download.texts.end());
    EXPECT_EQ(m_download.texts.back(), "Updating FLASH Memory ...");
    EXPECT_FALSE(m_download.cancelEnabled);
    EXPECT_EQ(m_download.closed, 1);
    EXPECT_FALSE(m_trans->IsTransportOpen());
}

TEST_F(FirmwareDownload, Type2WithoutFilesSendsOnlyThePrepareFrame) {
    Describe({}, "0x10000");
    StartBootEngraver(0);
    SetClockSpeed(0.5);
    ASSERT_EQ(Update(false), 0);
    ASSERT_TRUE(RunUntil([&] { return Frames().size() == 1; }));
    EXPECT_EQ(Frames()[0].type, 1);
    EXPECT_TRUE(Frames()[0].data.empty());
    EXPECT_TRUE(Frames()[0].checkOk);
}

TEST_F(FirmwareDownload, RefusedOrFailedDownloadsEndTheUpdate) {
    struct {
        const char* what;
        std::function<void(kxsim::SimFaults&)> fault;
        int code;
        size_t frames; // boot frames the engraver saw
        bool withMain; // the description lists a third file, sent as boot frames
        double clock;  // long waits run on a faster clock, boot replies on a slower one
    } cases[] = {
        {"status 4", [](kxsim::SimFaults& f) { f.bootStatus = 4; }, kx_code::kBootStatus4, 1, true,
         0.5},
        {"status 5", [](kxsim::SimFaults& f) { f.bootStatus = 5; }, kx_code::kBootStatus3or5, 1,
         true, 0.5},
        {"refused 5 times", [](kxsim::SimFaults& f) { f.bootRefuse = 5; }, kx_code::kBootRefused, 5,
         true, 0.5},
        {"refused 4 times", [](kxsim::SimFaults& f) { f.bootRefuse = 4; }, 0, 5 + 5 + 2, true, 0.5},
        // A flash preparation that is never confirmed is no success.
        {"flash silent", [](kxsim::SimFaults& f) { f.flashSilent = true; },
         kx_code::kFlashNotPrepared, 1, false, 10},
        {"RAM not cleared", [](kxsim::SimFaults& f) { f.ramSilent = true; },
         kx_code::kRamNotCleared, 0, false, 40},
    };
    AddHex("L1.HEX", m_loader1);
    AddHex("L2.HEX", m_loader2);
    AddHex("MAIN.HEX", m_main);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.withMain)
            Describe({"L1.HEX", "L2.HEX", "MAIN.HEX"});
        else
            Describe({"L1.HEX", "L2.HEX"});
        StartBootEngraver(DataOf(m_loader1).size() + DataOf(m_loader2).size());
        Sim([&](kxsim::SimEngraver& e) { c.fault(e.faults()); });
        SetClockSpeed(0.5);
        m_download.onOpen = [&] { SetClockSpeed(c.clock); };
        EXPECT_EQ(Update(false), c.code);
        EXPECT_EQ(Frames().size(), c.frames);
        EXPECT_FALSE(m_trans->IsTransportOpen());
        m_download.onOpen = nullptr;
        m_sim.reset();
    }
}

// A boot reply names no frame. One that comes after its 20 ms is still its frame's answer:
// taken for the next frame's, it would shift every answer by one and hide a refusal that
// follows. Where replies come late the clock runs freely, so that a late reply is late for the
// controller too; elsewhere it waits for the engraver, so that a loaded machine cannot make a
// reply late.
TEST_F(FirmwareDownload, EveryBootReplyAnswersTheFrameItWasSentFor) {
    struct {
        const char* what;
        std::function<void(kxsim::SimFaults&)> fault;
        bool late; // replies come late on purpose
        int code;
        size_t repeats; // frames sent again beyond those of the update without a fault
    } cases[] = {
        {"on time", [](kxsim::SimFaults&) {}, false, 0, 0},
        {"every reply 60 ms late",
         [](kxsim::SimFaults& f) {
             f.bootLate = 100;
             f.bootLateMs = 60;
         },
         true, 0, 0},
        {"flash refused", [](kxsim::SimFaults& f) { f.flashStatus = 4; }, false,
         kx_code::kBootStatus4, 0},
        {"flash refused after a late first reply",
         [](kxsim::SimFaults& f) {
             f.flashLateMs = 60;
             f.flashStatus = 4;
         },
         true, kx_code::kBootStatus4, 0},
        {"a data reply lost", [](kxsim::SimFaults& f) { f.bootLost = 1; }, false, 0, 1},
    };
    AddHex("L1.HEX", m_loader1);
    AddHex("L2.HEX", m_loader2);
    AddHex("MAIN.HEX", m_main);
    Describe({"L1.HEX", "L2.HEX", "MAIN.HEX"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.late)
            m_clock.HoldWhile(nullptr);
        else
            HoldClockForEngraver();
        StartBootEngraver(DataOf(m_loader1).size() + DataOf(m_loader2).size());
        Sim([&](kxsim::SimEngraver& e) { c.fault(e.faults()); });
        SetClockSpeed(0.5);
        EXPECT_EQ(Update(false), c.code);
        std::vector<kxsim::SimBootFrame> sent = Frames();
        // The records, the flash preparation and, unless it was refused, the programming.
        const size_t flash = c.code == 0 ? 2 : 1;
        EXPECT_EQ(sent.size(), m_main.size() + flash + c.repeats);
        // Each record went in order; a repeat is the frame that lost its reply.
        size_t record = 0;
        for (size_t i = 0; i < sent.size() && record < m_main.size(); ++i) {
            Bytes expected = LittleEndianAddress(m_main[record].address);
            expected.insert(expected.end(), m_main[record].data.begin(), m_main[record].data.end());
            if (sent[i].data == expected)
                ++record;
        }
        EXPECT_EQ(record, m_main.size());
        EXPECT_FALSE(m_trans->IsTransportOpen());
        m_sim.reset();
    }
}

// The engraver answers a flash preparation twice, and both replies read alike. When the first
// is lost, the confirmation comes alone within the first reply's wait: the preparation is asked
// once more instead of ending the update as a failure.
TEST_F(FirmwareDownload, AFlashPreparationWhoseFirstReplyIsLostIsAskedAgain) {
    AddHex("L1.HEX", m_loader1);
    AddHex("L2.HEX", m_loader2);
    AddHex("MAIN.HEX", m_main);
    Describe({"L1.HEX", "L2.HEX", "MAIN.HEX"}, "0x010000");
    StartBootEngraver(DataOf(m_loader1).size() + DataOf(m_loader2).size());
    Sim([](kxsim::SimEngraver& e) { e.faults().flashFirstLost = 1; });
    // The confirmation that does not follow is awaited for 40 s: the clock runs fast, and
    // stands while the engraver still owes a reply.
    SetClockSpeed(40);
    ASSERT_EQ(Update(false), 0);
    std::vector<kxsim::SimBootFrame> frames = Frames();
    ASSERT_EQ(frames.size(), m_main.size() + 3);
    EXPECT_EQ(frames[m_main.size()].type, 1);
    EXPECT_EQ(frames[m_main.size() + 1].type, 1);
    EXPECT_EQ(frames[m_main.size() + 1].data, Bytes{0});
    EXPECT_EQ(frames.back().type, 3);
    EXPECT_EQ(frames.back().data, LittleEndianAddress(0x10000));
    EXPECT_FALSE(m_trans->IsTransportOpen());
}

TEST_F(FirmwareDownload, DamagedOrRefusedFilesStopTheUpdateBeforeAnythingIsSent) {
    AddHex("L1.HEX", m_loader1);
    AddHex("L2.HEX", m_loader2);
    std::string damaged = HexText(m_main);
    damaged[damaged.find("\r\n:") + 5] = 'G';
    WriteFile(m_dir.file("BAD.HEX"), damaged);
    WriteFile(m_dir.file("BAD.FRM"), "PS1,10\nPS12,abc\n");
    WriteFile(m_dir.file("x.hex"), "");
    WriteFile(m_dir.file("X.HEX"), "");
    struct {
        std::vector<std::string> names;
        bool type4;
        int code;
    } cases[] = {
        {{"L1.HEX", "L2.HEX", "BAD.HEX"}, false, kx_code::kFirmwareFileDamaged},
        {{"L1.HEX", "L2.HEX", "MISSING.HEX"}, false, kx_code::kFirmwareFileOpen},
        {{"L1.HEX", "", "L2.HEX"}, false, kx_code::kFirmwareFileOpen},
        {{"L1.HEX", "..\\L2.HEX"}, false, kx_code::kRefusedName},
        {{"/tmp/L1.HEX"}, false, kx_code::kRefusedName},
        {{"L1.HEX", "x.HEX"}, false, kx_code::kRefusedName},
        {{"DSPX.HEX", "BAD.FRM"}, true, kx_code::kFirmwareFileDamaged},
    };
    AddHex("DSPX.HEX", m_main);
    StartBootEngraver(1000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names.size() > 1 ? c.names[1] : c.names[0]);
        Describe(c.names, "0x10000");
        EXPECT_EQ(Update(c.type4), c.code);
    }
    Describe({"L1.HEX"}, "0x100000000");
    EXPECT_EQ(Update(false), kx_code::kBadAddress);
    // Whatever the host wrote has been read and answered by the engraver once it owes nothing.
    ASSERT_TRUE(EngraverCaughtUp());
    EXPECT_EQ(Sim([](kxsim::SimEngraver& e) { return e.downloads(); }), 0u);
    EXPECT_EQ(Sim([](kxsim::SimEngraver& e) { return e.noiseBytes(); }), 0u);
    EXPECT_TRUE(m_download.opened.empty());
}

TEST_F(FirmwareDownload, CancelInTheProgressWindowEndsTheUpdate) {
    AddHex("L1.HEX", m_loader1);
    AddHex("L2.HEX", m_loader2);
    Describe({"L1.HEX", "L2.HEX"});
    StartBootEngraver(DataOf(m_loader1).size() + DataOf(m_loader2).size());
    m_download.cancelAt = "2 of 2";
    SetClockSpeed(0.5);
    EXPECT_EQ(Update(false), kx_code::kDownloadCancelled);
    EXPECT_EQ(m_download.closed, 1);
    EXPECT_FALSE(m_trans->IsTransportOpen());
    ASSERT_TRUE(EngraverCaughtUp()); // so that a loader byte written after the cancel counts
    EXPECT_EQ(Sim([](kxsim::SimEngraver& e) { return e.bootRaw(); }), DataOf(m_loader1));
}

TEST_F(FirmwareDownload, Type4FirmwareInTheStreamParametersAfterReadyBootFileInDownloadMode) {
    ConnectTo(4);
    std::vector<Rec> dspx = MakeRecords(300, 0x00FF00, 16, 4); // 6000 record bytes
    std::vector<Rec> preload = MakeRecords(4, 0, 16, 5);
    AddHex("dspx.hex", dspx);
    AddHex("PRELOAD.HEX", preload);
    WriteFile(m_dir.file("param.frm"), "@ machine\nPS12,300 @ lens\nPS,1,2\nps250,-1\nFR\n");
    Describe({"dspx.hex", "PARAM.FRM", "Preload.hex"});
    Sim([&](kxsim::SimEngraver& e) {
        e.ClearDelivered();
        e.config().bootRawBytes = DataOf(preload).size();
    });
    SetClockSpeed(0.5);
    ASSERT_EQ(Update(true), 0);

    Bytes expected = {0xBC, 1};
    for (const Rec& r : dspx) {
        expected.push_back(0xBE);
        Bytes address = LittleEndianAddress(r.address);
        expected.insert(expected.end(), address.begin(), address.end());
        expected.push_back(uint8_t(r.data.size()));
        expected.insert(expected.end(), r.data.begin(), r.data.end());
    }
    expected.push_back(0xC0);
    for (Bytes param :
         {Bytes{0x1A, 12, 0, 0, 0x01, 0x2C}, Bytes{0x1A, 250, 0xFF, 0xFF, 0xFF, 0xFF}, Bytes{0x85}})
        expected.insert(expected.end(), param.begin(), param.end());
    Bytes delivered = Sim([](kxsim::SimEngraver& e) { return e.delivered(); });
    ASSERT_GE(delivered.size(), expected.size());
    EXPECT_EQ(Bytes(delivered.begin(), delivered.begin() + std::ptrdiff_t(expected.size())),
              expected);
    // The stream went out in pieces of about 3500 record bytes, not in one block.
    EXPECT_GE(Sim([](kxsim::SimEngraver& e) { return e.framesReceived(); }), 3u);

    // The boot file went through download mode after the connection ended, raw.
    EXPECT_EQ(Sim([](kxsim::SimEngraver& e) { return e.downloads(); }), 1u);
    EXPECT_EQ(Sim([](kxsim::SimEngraver& e) { return e.bootRaw(); }), DataOf(preload));
    EXPECT_EQ(m_download.opened.size(), 1u);
    EXPECT_NE(std::find(m_download.texts.begin(), m_download.texts.end(),
                        "Download file 1 of 1: PRELOAD.HEX"),
              m_download.texts.end());
    EXPECT_EQ(GetProtocolType(), KX_ProtocolType::Type2);
    EXPECT_FALSE(m_trans->IsConnected());
}

} // namespace
} // namespace kxtest
