// Firmware and parameter download: download mode and boot frames of protocol type 2, download
// records in the command stream of protocol type 4, parameter files, the RAM clear and the flash.
#include "foundation/KX_Exception.h"
#include "laser/KX_DownloadProgress.h"
#include "laser/KX_IntelHex.h"
#include "laser/KX_ParamFile.h"
#include "laser/KX_Trans.h"
#include "laser/KX_TransClock.h"
#include "laser/KX_UpdateDescription.h"
#include "link/Comm.h"
#include "link/KX_ProtocolType.h"
#include "link/TP_Transport.h"
#include "settings/KX_Settings.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr size_t kPortLength = 79;
constexpr const char* kProgressTitle = "Korvex Firmware Update";
// Boot reply status values.
constexpr unsigned char kBootAccepted = 0;
constexpr unsigned char kBootStatus3 = 3;
constexpr unsigned char kBootStatus4 = 4;
constexpr unsigned char kBootStatus5 = 5;
// Of the data of a boot frame the record takes 4 address bytes; the length is one byte.
constexpr size_t kMaxBootData = 255;
constexpr size_t kAddressBytes = 4;

// The part after the last '/' or '\', or the whole path when it has neither; "fw/a\b.hex" gives
// "b.hex".
std::string FileNameOf(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The counts go through the 64-character buffer, but the file name is appended as a string and so
// is never cut; (2, 5, "x/DSPX.hex") gives "Download file 2 of 5: DSPX.hex".
std::string DownloadText(int number, int count, const std::string& path) {
    char text[64];
    std::snprintf(text, sizeof text, "Download file %d of %d: ", number, count);
    return text + FileNameOf(path);
}

// Reads the protocol type stored by the identification, or the Type2 that FirmwareUpdate sets for
// download mode.
bool IsType4() {
    return GetProtocolType() == KX_ProtocolType::Type4;
}

} // namespace

// The XOR of type, length and each data byte; with null data only type ^ length. For type 1,
// length 2 and data {3, 4}: 1^2 = 3, ^3 = 0, ^4 = 4.
uint8_t KX_Trans::BootCheck(uint8_t type, uint8_t length, const unsigned char* data) {
    uint8_t check = uint8_t(type ^ length);
    for (size_t i = 0; data && i < length; ++i)
        check ^= data[i];
    return check;
}

// Known titles map to fixed targets. PRELOAD, DOWNLOAD and PROGRAMM map to 0, which makes
// DownloadHexFile skip the start, finish and ready wait. Any other title uses the file's number,
// clamped to a byte: 300 gives 255 and -1 gives 0.
uint8_t KX_Trans::DownloadTarget(const std::string& name, int number) {
    static const struct {
        const char* title;
        uint8_t target;
    } kTargets[] = {{"DSPX", 1},     {"DSPY", 2},    {"DSPZ", 3},     {"DSPRGV", 4},
                    {"DSPLASER", 5}, {"PRELOAD", 0}, {"DOWNLOAD", 0}, {"PROGRAMM", 0}};
    std::string title = KX_UpdateDescription::Title(name);
    for (const auto& t : kTargets)
        if (title == t.title)
            return t.target;
    return uint8_t(std::clamp(number, 0, 255));
}

// With no progress window this always continues; otherwise the window's answer is returned, and
// false is read as a cancel by the callers that check it.
bool KX_Trans::ShowDownload(const std::string& text, double fraction) {
    return !m_progress || m_progress->Show(text, fraction);
}

// Sends in pieces of at most 65535 bytes (a 70000-byte block goes as 65535 and then 4465). Each
// piece is waited for before the next, and a failed piece throws. Null data or zero length sends
// nothing.
void KX_Trans::WriteRaw(size_t length, const unsigned char* data) {
    while (data && length > 0) {
        uint16_t piece = uint16_t(std::min<size_t>(length, UINT16_MAX));
        PendingWrite* pending = nullptr;
        int written = Comm_Write(&pending, data, piece, false);
        Comm_WaitPendingWrite(&pending);
        delete pending; // a write that never completed leaves its record behind
        if (written != 1)
            throw KX_Exception(kx_code::kBootRefused, "E_DOWNLOAD_FAILED",
                               "serial port write failed");
        data += piece;
        length -= piece;
    }
}

// Only when no link is open: it opens at the identification rate, asks for download mode, then
// reopens at the working rate and drops up to kDownloadDropBytes of whatever the engraver sent
// meanwhile. An open link is used as it stands. The progress window opens once per update, and
// EndFirmwareUpdate closes it.
void KX_Trans::FirmwareUpdate(int count) {
    if (!IsConnected()) {
        std::string port;
        m_settings.GetSerialPort(port);
        if (port.size() > kPortLength)
            port.resize(kPortLength);
        InitCom(port);
        WriteRaw(sizeof kDownloadMode, kDownloadMode);
        KX_TransBusyWaitMs(kDownloadRequestMs);
        // SwitchCom derives the rate from the protocol type, and Type2 gives 57600.
        SetProtocolType(KX_ProtocolType::Type2);
        SwitchCom(port);
        WriteRaw(1, &kDownloadBlank);
        KX_TransBusyWaitMs(kDownloadSettleMs);
        // A negative poll result counts as nothing waiting.
        uint32_t waiting = uint32_t(std::max<int32_t>(Comm_PollReceive(), 0));
        unsigned char dropped[kDownloadDropBytes];
        uint32_t n = std::min(waiting, kDownloadDropBytes);
        if (n > 0)
            Comm_Read(dropped, &n);
    }
    if (!m_downloadProgress) {
        m_downloadProgress = true;
        char text[48];
        std::snprintf(text, sizeof text, "Download file 1 of %d", count);
        if (m_progress)
            m_progress->Open(kProgressTitle, text);
    }
}

void KX_Trans::DownloadHexFile(const std::string& path, int count, int number, bool raw) {
    KX_HexFile file = KX_HexFile::Load(path);
    DownloadHexFile(file, path, count, number, raw);
}

// Type 4 sends records through the command stream and type 2 as acknowledged boot frames; raw
// sends the record data unframed on either.
void KX_Trans::DownloadHexFile(const KX_HexFile& file, const std::string& name, int count,
                               int number, bool raw) {
    const std::string text = DownloadText(number, count, name);
    if (m_progress)
        m_progress->Reset();
    ShowDownload(text, 0);
    const bool type4 = IsType4();
    uint8_t target = 0;
    // Type 4 needs the command stream. A nonzero target brackets the records with FirmwareStart
    // and FirmwareFinish.
    if (type4) {
        if (!m_current)
            throw KX_Exception(kx_code::kNoStreams, "E_INVALID_TRANSMISSION_STATE");
        target = DownloadTarget(name, number);
        if (target)
            m_current->FirmwareStart(target);
    }
    // At least 1, so an empty file cannot divide by zero.
    const double length = double(std::max<uint64_t>(file.GetLength(), 1));
    size_t sinceSend = 0;
    double shown = 0;
    for (const KX_HexRecord& record : file.GetRecords()) {
        double fraction = double(record.endOffset) / length;
        // The window is refreshed when the bar has moved visibly; each refresh runs the events.
        if (fraction - shown >= 0.005 || &record == &file.GetRecords().back()) {
            shown = fraction;
            if (!ShowDownload(text, fraction))
                throw KX_Exception(kx_code::kDownloadCancelled);
        }
        if (raw) {
            WriteRaw(record.data.size(), record.data.data());
            continue;
        }
        std::vector<unsigned char> bytes = record.Bytes();
        if (type4) {
            m_current->FirmwareRecord(int32_t(bytes.size()), bytes.data());
            sinceSend += bytes.size();
            // Every kFirmwareSendBytes bytes are committed and sent, so the stream does not grow
            // with the whole file.
            if (sinceSend >= kFirmwareSendBytes) {
                m_current->ImmediateCommit();
                FlushAndSend();
                sinceSend = 0;
            }
        } else {
            // A boot frame carries its length in one byte.
            if (bytes.size() > kMaxBootData)
                throw KX_Exception(kx_code::kBootRefused, "E_DOWNLOAD_FAILED",
                                   name + ": record too long for a boot frame");
            SendBootRecord(BootData, uint8_t(bytes.size()), bytes.data(), true);
        }
    }
    if (target) {
        m_current->FirmwareFinish();
        m_current->ImmediateCommit();
        FlushAndSend();
        WaitEngraverReady();
    }
}

// Polls up to kReadyPolls times and stops early only on a status exactly equal to TP_ISREADY.
// Afterwards it needs a positive status with the ready bit set, or it throws.
void KX_Trans::WaitEngraverReady() {
    for (int i = 0; i < kReadyPolls; ++i) {
        PollStatus();
        if (TP_GetStatus() == TP_ISREADY)
            break;
        KX_TransSleepMs(kReadySleepMs);
    }
    int16_t status = int16_t(TP_GetStatus());
    if (status <= 0 || !(status & TP_ISREADY))
        throw KX_Exception(kx_code::kDefault);
}

// A frame is the two lead bytes, type, length, data and check byte. Without wait it is sent once
// and not confirmed. With wait it is sent up to kBootAttempts times until accepted. Status replies
// that AwaitBootReply throws for end the retries at once.
void KX_Trans::SendBootRecord(uint8_t type, uint8_t length, const unsigned char* data, bool wait) {
    const unsigned char header[4] = {kBootLead[0], kBootLead[1], type, length};
    const unsigned char check = BootCheck(type, data ? length : 0, data);
    bool askedAgain = false;
    for (int attempt = 0; attempt < kBootAttempts; ++attempt) {
        if (wait)
            DropStaleBootReplies();
        WriteRaw(sizeof header, header);
        if (data && length > 0)
            WriteRaw(length, data);
        WriteRaw(1, &check);
        if (!wait)
            return;
        // The replies carry nothing that names their frame: each is awaited until it is in or
        // counts as lost, and only then may the next frame go.
        BootReply first = AwaitBootReply(kBootReplyPolls + kBootLateReplyPolls);
        if (type == BootPrepareFlash) {
            // The engraver answers the frame at once and confirms the prepared flash with a
            // second reply; silence or a refusal there is a failed update, not a success. Both
            // replies read alike, so only a second one is surely the confirmation. A single
            // reply is either the answer without a confirmation or the confirmation of a frame
            // whose answer was lost: the frame is asked once more (preparing a flash that is
            // not yet programmed again does no harm), and its two replies decide.
            BootReply second = AwaitBootReply(kFlashPreparePolls);
            if (second == BootReply::Accepted)
                return;
            // Two silences, a refusal as the second reply, or a single reply a second time all end
            // here as a failure; only one resend is allowed.
            if (first != BootReply::None && second == BootReply::None && !askedAgain) {
                askedAgain = true;
                continue;
            }
            throw KX_Exception(kx_code::kFlashNotPrepared, "E_DOWNLOAD_FAILED",
                               "the flash memory was not prepared");
        }
        if (first == BootReply::Accepted)
            return;
    }
    throw KX_Exception(kx_code::kBootRefused);
}

void KX_Trans::DropStaleBootReplies() {
    unsigned char stale[kBootReplyLength * 8];
    // What waits now, and no more: a line that keeps talking must not hold the update here.
    for (int32_t waiting = Comm_PollReceive(); waiting > 0;) {
        uint32_t n = uint32_t(std::min<size_t>(size_t(waiting), sizeof stale));
        if (Comm_Read(stale, &n) < 0 || n == 0)
            return;
        waiting -= int32_t(n);
    }
}

// 1 only for an accepted reply; none and refused both give 0, and thrown statuses pass through.
int KX_Trans::ReadBootReply(int polls) {
    return AwaitBootReply(polls) == BootReply::Accepted ? 1 : 0;
}

// Each poll busy-waits 1 ms, so polls are roughly milliseconds. A reply is read only once all of
// it is waiting. It counts only with both lead bytes and its third and fourth bytes equal; an
// unknown status there counts as refused.
KX_Trans::BootReply KX_Trans::AwaitBootReply(int polls) {
    for (int i = 0; i < polls; ++i) {
        KX_TransBusyWaitMs(1);
        if (Comm_PollReceive() < int32_t(kBootReplyLength))
            continue;
        unsigned char reply[kBootReplyLength] = {};
        uint32_t count = kBootReplyLength;
        if (Comm_Read(reply, &count) < 0 || count < kBootReplyLength)
            return BootReply::Refused;
        if (reply[0] != kBootLead[0] || reply[1] != kBootLead[1] || reply[2] != reply[3])
            return BootReply::Refused;
        switch (reply[2]) {
        case kBootAccepted:
            return BootReply::Accepted;
        case kBootStatus4:
            throw KX_Exception(kx_code::kBootStatus4);
        case kBootStatus3:
        case kBootStatus5:
            throw KX_Exception(kx_code::kBootStatus3or5);
        default:
            return BootReply::Refused;
        }
    }
    return BootReply::None;
}

// Each cycle waits kRamClearWaitMs and reads at most kRamClearReadMax bytes; the rest stays for
// the next cycle. Finding kRamClear ends the wait, and each empty cycle moves the bar by
// 1/kRamClearCycles. Cancel and exhaustion both throw.
void KX_Trans::WaitClearRam() {
    if (m_progress)
        m_progress->Reset();
    double fraction = 0;
    if (!ShowDownload("Clear RAM...", fraction))
        throw KX_Exception(kx_code::kDownloadCancelled);
    for (int cycle = 0; cycle < kRamClearCycles; ++cycle) {
        KX_TransBusyWaitMs(kRamClearWaitMs);
        uint32_t waiting = uint32_t(std::max<int32_t>(Comm_PollReceive(), 0));
        unsigned char bytes[kRamClearReadMax];
        uint32_t n = std::min(waiting, kRamClearReadMax);
        if (n > 0 && Comm_Read(bytes, &n) >= 0 &&
            std::find(bytes, bytes + n, kRamClear) != bytes + n)
            return;
        fraction += 1.0 / kRamClearCycles;
        if (!ShowDownload("Clear RAM...", fraction))
            throw KX_Exception(kx_code::kDownloadCancelled);
    }
    throw KX_Exception(kx_code::kRamNotCleared);
}

void KX_Trans::UpdateFlash(const std::string& start) {
    uint32_t address = 0;
    // Checked before the flash is touched: a bad address must not leave it half programmed.
    bool program = KX_UpdateDescription::ParseStartAddress(start, address);
    if (m_progress) {
        // Cancel is switched off for the flash steps.
        m_progress->EnableCancel(false);
        m_progress->Reset();
    }
    ShowDownload("Updating FLASH Memory ...", 0);
    const unsigned char prepare = 0;
    SendBootRecord(BootPrepareFlash, 1, &prepare, true);
    // Without a usable start address the flash is only prepared, not programmed.
    if (!program)
        return;
    unsigned char bytes[kAddressBytes];
    for (size_t i = 0; i < kAddressBytes; ++i)
        bytes[i] = uint8_t(address >> (8 * i));
    SendBootRecord(BootProgramFlash, kAddressBytes, bytes, true);
}

int KX_Trans::DownloadFiles(const std::vector<std::string>& paths) {
    // Every file is loaded before any of them is sent.
    std::vector<KX_ParamFile> files;
    for (const std::string& path : paths)
        files.push_back(KX_ParamFile::Load(path));
    return DownloadFiles(files);
}

int KX_Trans::DownloadFiles(const std::vector<KX_ParamFile>& files) {
    if (!m_current)
        throw KX_Exception(kx_code::kNoStreams, "E_INVALID_TRANSMISSION_STATE");
    if (m_progress)
        m_progress->Reset();
    const int n = int(files.size());
    // The bar shows i/n before file i is sent, so the first file already shows 1/n. An empty list
    // still sends the final end and waits for ready.
    for (int i = 1; i <= n; ++i) {
        ShowDownload(DownloadText(i, n, files[size_t(i - 1)].GetPath()), double(i) / n);
        // A file that does not report 1 stops the loop before the final end, commit and ready
        // wait.
        if (SendParameterFile(files[size_t(i - 1)]) != 1)
            return 0;
    }
    m_current->DownloadEnd(true);
    m_current->ImmediateCommit();
    FlushAndSend();
    WaitEngraverReady();
    return 1;
}

int KX_Trans::SendParameterFile(const KX_ParamFile& file) {
    if (!m_current)
        throw KX_Exception(kx_code::kNoStreams, "E_INVALID_TRANSMISSION_STATE");
    const double length = double(std::max<uint64_t>(file.GetLength(), 1));
    const std::string text = FileNameOf(file.GetPath());
    // Commands are only queued in the stream here; DownloadFiles commits and sends them after the
    // last file.
    for (const KX_ParamCommand& command : file.GetCommands()) {
        ShowDownload(text, double(command.endOffset) / length);
        if (command.kind == KX_ParamCommand::EndDownload)
            m_current->DownloadEnd(false);
        else
            m_current->SetParam32(command.id, command.value, false);
    }
    PollStatus();
    return 1;
}

void KX_Trans::EndFirmwareUpdate() {
    // The window is closed only if FirmwareUpdate opened it.
    if (m_downloadProgress) {
        m_downloadProgress = false;
        if (m_progress)
            m_progress->Close();
    }
    // The wait lets queued bytes reach the engraver before Close drops them.
    if (IsTransportOpen())
        KX_TransSleepMs(kDownloadDrainMs);
    Close();
}
