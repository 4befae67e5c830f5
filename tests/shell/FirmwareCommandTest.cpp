// The firmware update command against the simulated engraver, with the frame played by the test
// and the real progress window.
#include "TempDir.h"
#include "TransFixture.h"
#include "foundationui/CProgressDlg.h"
#include "laserui/KX_DownloadProgressDlg.h"
#include "link/KX_ProtocolType.h"
#include "platform/MessageBox.h"
#include "shell/KX_FrameFirmware.h"
#include "shellcore/KX_FirmwareCommand.h"

#include <QImage>
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdio>

namespace kxtest {
namespace {

// The progress window, photographed once the bar of the given file is past half way.
class PhotographedProgress : public KX_DownloadProgressDlg {
public:
    using KX_DownloadProgressDlg::KX_DownloadProgressDlg;
    // Calls the real dialog first and hands back its answer, so a cancel still reaches the
    // command; every text is recorded. Only the first call whose text contains photoAt at a
    // fraction of at least 0.5 is photographed: a non-null photo blocks later shots, and an empty
    // photoAt blocks all. With photoAt "3 of 3", the first call for the third file at 0.5 or more
    // takes the picture.
    bool Show(const std::string& text, double fraction) override {
        bool go_on = KX_DownloadProgressDlg::Show(text, fraction);
        texts.push_back(text);
        if (!photoAt.empty() && photo.isNull() && text.find(photoAt) != std::string::npos &&
            fraction >= 0.5 && GetDialog()) {
            photo = GetDialog()->grab().toImage();
            // The text label is found by its object name, which is kTextId written as a number.
            label = GetDialog()->findChild<QLabel*>(QString::number(CProgressDlg::kTextId));
            // The label fits when the width its text asks for is no more than the width it got, so
            // a long file name is not cut off.
            if (label)
                labelFits = label->sizeHint().width() <= label->width();
        }
        return go_on;
    }
    // Every text shown, in the order Show received them.
    std::vector<std::string> texts;
    std::string photoAt;
    QImage photo;
    QLabel* label = nullptr;
    bool labelFits = false;
};

// Stands in for the main frame: each hook counts its calls and plays back a prepared answer, so a
// test can check which steps the command took.
class Frame : public KX_FirmwareFrame {
public:
    KX_Trans* GetTrans() override { return trans; }
    // The connect hook, when set, lets a test make an engraver answer during the command, as with
    // ConnectTo(2).
    void Connect() override {
        ++connects;
        if (connect)
            connect();
    }
    // suppressed counts only the times errors were turned off; suppress holds the last call, so a
    // test can check they were turned back on.
    void SetSuppressErrors(bool on) override {
        suppress = on;
        if (on)
            ++suppressed;
    }
    void ReleaseErrorPort() override { ++released; }
    // Remembers whether a type-4 update file was asked for and returns the path a test chose.
    std::string ChooseUpdateFile(bool type4) override {
        ++dialogs;
        dialogType4 = type4;
        return chosen;
    }
    // Records each box as "section:key" with its detail; an OK/Cancel question gets answerOk, any
    // other box counts as answered.
    bool Message(const std::string& section, const std::string& key, bool okCancel,
                 const std::string& detail) override {
        messages.push_back(section + ":" + key);
        details.push_back(detail);
        return okCancel ? answerOk : true;
    }
    KX_DownloadProgress& GetDownloadProgress() override { return progress; }

    KX_Trans* trans = nullptr;
    std::function<void()> connect;
    std::string chosen;
    bool answerOk = true, suppress = false, dialogType4 = false;
    int connects = 0, suppressed = 0, released = 0, dialogs = 0;
    std::vector<std::string> messages, details;
    // window is declared before progress, so it is built first and destroyed last, and the
    // progress dialog's parent outlives it.
    QWidget window;
    PhotographedProgress progress{&window};
};

// Builds one Intel HEX record: ':', byte count, big-endian address, record type, data, then a
// checksum. For type 1 at address 0 with no data the bytes are 00 00 00 01, their sum is 1, the
// checksum 0xFF, giving ":00000001FF".
std::string HexLine(uint8_t type, uint16_t address, const std::vector<unsigned char>& data) {
    std::vector<unsigned char> bytes = {uint8_t(data.size()), uint8_t(address >> 8),
                                        uint8_t(address), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    std::string line = ":";
    // Two hex digits and the terminating zero that snprintf writes.
    char hex[3];
    for (unsigned char b : bytes) {
        sum += b;
        std::snprintf(hex, sizeof hex, "%02X", b);
        line += hex;
    }
    // The two's complement of the byte sum; the outer mask turns 0x100 into 00 when the sum's low
    // byte is already zero.
    std::snprintf(hex, sizeof hex, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + hex + "\n";
}

// `lines` data lines of 16 bytes, and the count of their data bytes.
std::string HexFile(int lines) {
    // Line i sits at address i*16 and carries sixteen bytes of value i, so HexFile(4) holds 64
    // data bytes; the type-1 record closes the file.
    std::string text;
    for (int i = 0; i < lines; ++i)
        text += HexLine(0, uint16_t(i * 16), std::vector<unsigned char>(16, uint8_t(i)));
    return text + HexLine(1, 0, {});
}

class FirmwareCommand : public TransTest {
protected:
    // Every test's frame reaches the fixture's controller unless the test clears it.
    FirmwareCommand() {
        m_frame.trans = m_trans.get();
        HoldClockForEngraver();
    }

    // Writes the [Firmware] description and makes it the file the dialog returns. For {"L1.HEX",
    // "L2.HEX"}: Filecount=2, File[0]=L1.HEX, File[1]=L2.HEX.
    void Describe(const std::string& file, const std::vector<std::string>& names) {
        std::string text = "[Firmware]\nFilecount=" + std::to_string(names.size()) + "\n";
        for (size_t i = 0; i < names.size(); ++i)
            text += "File[" + std::to_string(i) + "]=" + names[i] + "\n";
        WriteFile(m_dir.file(file), text);
        m_frame.chosen = m_dir.file(file).string();
    }
    size_t Downloads() {
        return Sim([](kxsim::SimEngraver& e) { return e.downloads(); });
    }

    TempDir m_dir;
    Frame m_frame;
};

TEST_F(FirmwareCommand, NothingWithoutAControllerOrAChosenFile) {
    // Without a controller the command returns before the file dialog.
    m_frame.trans = nullptr;
    KX_FirmwareCommand(m_frame).Run();
    EXPECT_EQ(m_frame.dialogs, 0);

    m_frame.trans = m_trans.get();
    // With a controller but no file chosen, only the dialog comes: no box, and errors are never
    // suppressed.
    m_frame.chosen = "";
    KX_FirmwareCommand(m_frame).Run();
    EXPECT_EQ(m_frame.dialogs, 1);
    EXPECT_FALSE(m_frame.dialogType4);
    EXPECT_TRUE(m_frame.messages.empty());
    EXPECT_EQ(m_frame.suppressed, 0);
}

TEST_F(FirmwareCommand, AConnectedType2EngraverMustBeDisconnectedFirst) {
    // A type-2 connection already open: the command only asks for it to be ended and leaves it
    // open.
    ConnectTo(2);
    KX_FirmwareCommand(m_frame).Run();
    EXPECT_EQ(m_frame.messages, (std::vector<std::string>{"INFOS:I_DO_END_CONNECTION"}));
    EXPECT_EQ(m_frame.dialogs, 0);
    EXPECT_TRUE(m_trans->IsConnected());
}

TEST_F(FirmwareCommand, Update2ChosenForAType2UpdateChecksTheEngraverFirst) {
    Describe("Update2.kvu", {});
    // Cancel leaves everything as it was.
    m_frame.answerOk = false;
    KX_FirmwareCommand(m_frame).Run();
    EXPECT_EQ(m_frame.messages,
              (std::vector<std::string>{
                  "INFOS:I_OPEN_CONNECTION_TO_CHECK_ENGRAVER_AND_UPDATEFILE_VERSION"}));
    EXPECT_EQ(m_frame.connects, 0);
    EXPECT_EQ(m_frame.suppressed, 0);

    // No engraver answers.
    m_frame.answerOk = true;
    m_frame.messages.clear();
    KX_FirmwareCommand(m_frame).Run();
    EXPECT_EQ(m_frame.messages.back(), "ERRORS:E_UPDATE_NOT_STARTED_CANNOT_CHECK_CONNECTION");

    // A type-2 engraver cannot take a type-4 update.
    m_frame.messages.clear();
    // The connect hook now brings up a type-2 engraver, which the type-4 file named Update2 does
    // not suit.
    m_frame.connect = [this] { ConnectTo(2); };
    KX_FirmwareCommand(m_frame).Run();
    EXPECT_EQ(m_frame.messages.back(), "ERRORS:E_CANNOT_UPDATE_WRONG_UPDATEFILE_VERSION");
    EXPECT_EQ(m_frame.suppressed, 0);
}

TEST_F(FirmwareCommand, ADamagedFileIsReportedWithItsLineAndNothingIsSent) {
    WriteFile(m_dir.file("L1.HEX"), HexFile(2));
    std::string damaged = HexFile(4);
    damaged.replace(damaged.find('\n') + 1 + 9, 2, "ZZ");
    WriteFile(m_dir.file("l2.hex"), damaged);
    Describe("Update.kvu", {"L1.HEX", "L2.HEX"});
    // 64 matches the data bytes of L1.HEX, two lines of sixteen.
    StartBootEngraver(64);
    KX_FirmwareCommand(m_frame).Run();
    ASSERT_EQ(m_frame.messages,
              (std::vector<std::string>{"ERRORS:E_UPDATE_NOT_STARTED_BAD_DESCRIPTION"}));
    EXPECT_NE(m_frame.details.back().find("l2.hex, line 2"), std::string::npos)
        << m_frame.details.back();
    // Errors were suppressed once and turned back on, the error port was released once, and
    // neither the progress window nor a download came.
    EXPECT_EQ(m_frame.suppressed, 1);
    EXPECT_FALSE(m_frame.suppress);
    EXPECT_EQ(m_frame.released, 1);
    EXPECT_TRUE(m_frame.progress.texts.empty());
    EXPECT_EQ(Downloads(), 0u);
}

TEST_F(FirmwareCommand, Type4DescriptionWithAMissingFileKeepsTheConnection) {
    ConnectTo(4);
    // DSPX.HEX is never written, so the description cannot be read.
    Describe("Update2.kvu", {"DSPX.HEX"}); // no such file
    KX_FirmwareCommand(m_frame).Run();
    EXPECT_TRUE(m_frame.dialogType4);
    EXPECT_EQ(m_frame.messages,
              (std::vector<std::string>{"ERRORS:E_UPDATE_NOT_STARTED_BAD_DESCRIPTION"}));
    // The failed type-4 update leaves the existing connection and protocol type as they were.
    EXPECT_TRUE(m_trans->IsConnected());
    EXPECT_EQ(GetProtocolType(), KX_ProtocolType::Type4);
}

TEST_F(FirmwareCommand, AnEmptyDescriptionOnType2SendsThePrepareFrameAndSucceeds) {
    Describe("Update.kvu", {});
    // No data bytes: the only boot frame expected is the one awaited below.
    StartBootEngraver(0);
    SetClockSpeed(0.5);
    KX_FirmwareCommand(m_frame).Run();
    EXPECT_EQ(m_frame.messages, (std::vector<std::string>{"INFOS:I_UPDATE_FIRMWARE_OK"}));
    EXPECT_FALSE(m_frame.suppress);
    EXPECT_EQ(Downloads(), 1u);
    // The progress window is gone once the command returns.
    EXPECT_EQ(m_frame.progress.GetDialog(), nullptr);
    ASSERT_TRUE(RunUntil(
        [&] { return Sim([](kxsim::SimEngraver& e) { return e.bootFrames().size(); }) == 1; }));
}

TEST_F(FirmwareCommand, ProgressWindowDuringADownload) {
    WriteFile(m_dir.file("LOADER1.HEX"), HexFile(4));
    WriteFile(m_dir.file("LOADER2.HEX"), HexFile(4));
    WriteFile(m_dir.file("FIRMWARE_MAIN_BOARD.HEX"), HexFile(40));
    Describe("Update.kvu", {"LOADER1.HEX", "LOADER2.HEX", "FIRMWARE_MAIN_BOARD.HEX"});
    // 128 is the data of the two loader files: two files of four lines of sixteen bytes.
    StartBootEngraver(2 * 4 * 16);
    m_frame.window.resize(800, 600);
    m_frame.window.show();
    m_frame.progress.photoAt = "3 of 3";
    SetClockSpeed(0.5);
    // Run returns only after the whole download, so the checks below see its end.
    KX_FirmwareCommand(m_frame).Run();
    EXPECT_EQ(m_frame.messages, (std::vector<std::string>{"INFOS:I_UPDATE_FIRMWARE_OK"}));
    ASSERT_FALSE(m_frame.progress.photo.isNull());
    m_frame.progress.photo.save(QString(KORVEX_TEST_OUTPUT_DIR) + "/firmware-progress.png");
    // The text of the longest file name is shown whole.
    EXPECT_TRUE(m_frame.progress.labelFits);
    // 42 boot frames, as this test expects for these three files.
    EXPECT_EQ(Sim([](kxsim::SimEngraver& e) { return e.bootFrames().size(); }), 40u + 2u);
    EXPECT_EQ(m_frame.progress.GetDialog(), nullptr); // deleted at the end
}

// The engraver confirms a prepared flash with a second reply. A confirmation that is refused,
// or that never comes (the preparation is then asked once more), ends the update as failed:
// the flash is not programmed, and the operator is not told that the update went well.
TEST_F(FirmwareCommand, AFlashPreparationThatIsNotConfirmedFailsTheUpdate) {
    WriteFile(m_dir.file("LOADER1.HEX"), HexFile(4));
    WriteFile(m_dir.file("LOADER2.HEX"), HexFile(4));
    WriteFile(m_dir.file("MAIN.HEX"), HexFile(8));
    struct {
        const char* what;
        std::function<void(kxsim::SimFaults&)> fault;
        // One refusal is seen once; an unconfirmed preparation is asked twice.
        size_t prepares; // prepare-flash frames the engraver saw
    } cases[] = {
        {"refused", [](kxsim::SimFaults& f) { f.flashStatus = 1; }, 1},
        {"never confirmed", [](kxsim::SimFaults& f) { f.flashUnconfirmed = 2; }, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Describe("Update.kvu", {"LOADER1.HEX", "LOADER2.HEX", "MAIN.HEX"});
        m_frame.messages.clear();
        m_frame.details.clear();
        StartBootEngraver(2 * 4 * 16);
        Sim([&](kxsim::SimEngraver& e) { c.fault(e.faults()); });
        // The confirmation is awaited for 40 s: the clock runs fast, and stands while the
        // engraver still owes a reply.
        SetClockSpeed(40);
        KX_FirmwareCommand(m_frame).Run();
        EXPECT_EQ(m_frame.messages, (std::vector<std::string>{"ERRORS:E_DOWNLOAD_FAILED"}));
        EXPECT_EQ(m_frame.details.back(), "the flash memory was not prepared");
        std::vector<int> types;
        for (const kxsim::SimBootFrame& frame :
             Sim([](kxsim::SimEngraver& e) { return e.bootFrames(); }))
            types.push_back(frame.type);
        // Eight data frames, then only the preparations; any frame of another type fails the
        // comparison.
        std::vector<int> expected(8, KX_Trans::BootData);
        expected.insert(expected.end(), c.prepares, KX_Trans::BootPrepareFlash);
        EXPECT_EQ(types, expected) << "no frame programs the flash";
        EXPECT_FALSE(m_trans->IsTransportOpen());
        // A fresh boot engraver for the next case, so its frames and faults start empty.
        m_sim.reset();
    }
}

// The frame's side: the hooks reach the frame's connection; boxes carry the failure's detail.
TEST_F(FirmwareCommand, FrameSideUsesItsHooksAndShowsTheDetail) {
    std::vector<std::pair<std::string, unsigned>> boxes;
    // The first box is cancelled, so the OK/Cancel question must return false.
    int answer = platform::IDCANCEL;
    platform::SetMessageBoxHandler(
        [&](const std::string& text, const std::string&, unsigned style) {
            boxes.emplace_back(text, style);
            return answer;
        });
    bool suppressed = false;
    int released = 0;
    QWidget window;
    // Hooks in order: controller, connect (left empty), error suppression, port release.
    KX_FrameFirmware frame(&window, {[this] { return m_trans.get(); },
                                     {},
                                     [&](bool on) { suppressed = on; },
                                     [&] { ++released; }});
    EXPECT_EQ(frame.GetTrans(), m_trans.get());
    frame.SetSuppressErrors(true);
    frame.ReleaseErrorPort();
    frame.Connect(); // no hook: nothing
    EXPECT_TRUE(suppressed);
    EXPECT_EQ(released, 1);
    EXPECT_FALSE(frame.Message(
        "INFOS", "I_OPEN_CONNECTION_TO_CHECK_ENGRAVER_AND_UPDATEFILE_VERSION", true, ""));
    answer = platform::IDOK;
    EXPECT_TRUE(frame.Message("ERRORS", "E_DOWNLOAD_FAILED", false, "DSPX.HEX, line 7: check sum"));
    // The handler is removed before the checks, so a failing assertion leaves no handler behind.
    platform::SetMessageBoxHandler({});
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].second, unsigned(platform::MB_ICONEXCLAMATION | platform::MB_OKCANCEL));
    EXPECT_EQ(boxes[1].second, unsigned(platform::MB_ICONEXCLAMATION));
    // The detail follows the message on a line of its own.
    EXPECT_NE(boxes[1].first.find("\nDSPX.HEX, line 7: check sum"), std::string::npos);

    // A frame with no hooks returns no controller.
    KX_FrameFirmware none(&window, {});
    EXPECT_EQ(none.GetTrans(), nullptr);
}

} // namespace
} // namespace kxtest
