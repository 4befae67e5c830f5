/*
 * Loads a firmware update from a description file and sends it through a KX_Trans controller.
 * Prepare loads every listed file into m_files and must come first; Run then walks m_files.
 * Without type 4, every file goes as hex in list order, and the RAM is cleared after the second.
 * Type 4 sends firmware files over the open connection, then parameter files once the engraver is
 * ready, then boot files in a separate download pass. Each run finishes with a flash step and
 * EndFirmwareUpdate.
 */
#include "laser/KX_FirmwareUpdate.h"

#include "foundation/KX_Exception.h"
#include "laser/KX_Trans.h"

namespace {

// The first two files of a boot pass go raw; the RAM is cleared after the second.
constexpr int kRawFiles = 2;
// Data a boot frame carries: one length byte of which the address takes 4.
constexpr size_t kMaxBootRecordData = 255 - 4;

} // namespace

KX_FirmwareUpdate::KX_FirmwareUpdate(KX_Trans& trans, bool type4)
    : m_trans(trans), m_type4(type4) {}

void KX_FirmwareUpdate::Prepare(const std::string& descriptionPath) {
    m_description = KX_UpdateDescription::Load(descriptionPath);
    m_files.clear();
    int bootIndex = 0;
    for (int i = 0; i < m_description.GetCount(); ++i) {
        KX_UpdateDescription::Entry entry = m_description.GetEntry(i);
        File file;
        file.name = entry.name;
        // Without type 4, every file is a boot file, so its place is its list index. A type-4 list
        // numbers its boot files among themselves: the third boot file has place 2 and goes as
        // boot frames.
        file.kind =
            m_type4 ? KX_UpdateDescription::Classify(entry.name) : KX_UpdateDescription::Boot;
        // Which files go as boot frames: those after the two raw ones of a boot pass.
        int place = file.kind == KX_UpdateDescription::Boot ? bootIndex++ : -1;
        if (file.kind == KX_UpdateDescription::Parameter) {
            file.param = KX_ParamFile::Load(entry.path);
        } else {
            file.hex = KX_HexFile::Load(entry.path);
            // Records of files at place 2 or later must fit the 251 data bytes of a boot frame
            // (255 minus the 4-byte address). The check fails here, before anything is sent.
            if (place >= kRawFiles)
                for (const KX_HexRecord& record : file.hex.GetRecords())
                    if (record.data.size() > kMaxBootRecordData)
                        throw KX_Exception(kx_code::kFirmwareFileDamaged, "E_DOWNLOAD_FAILED",
                                           entry.path + ": record too long for a boot frame");
        }
        m_files.push_back(std::move(file));
    }
    if (!m_type4 && !m_files.empty()) {
        uint32_t address = 0;
        KX_UpdateDescription::ParseStartAddress(m_description.GetStartAddress(), address);
    }
    m_prepared = true;
}

void KX_FirmwareUpdate::Run() {
    // Without a successful Prepare, Run throws before the controller is touched.
    if (!m_prepared)
        throw KX_Exception(kx_code::kDefault, "E_DOWNLOAD_FAILED");
    const int count = int(m_files.size());
    // The announced count covers every listed file, and the i + 1 passed below numbers the files
    // within that count.
    m_trans.FirmwareUpdate(count);
    if (m_type4)
        m_trans.PrepareStreams();
    std::vector<const File*> boot;
    std::vector<KX_ParamFile> params;
    for (int i = 0; i < count; ++i) {
        const File& file = m_files[size_t(i)];
        if (!m_type4) {
            // The first two files go raw (last argument true), and WaitClearRam follows the second
            // before the rest are sent.
            m_trans.DownloadHexFile(file.hex, file.name, count, i + 1, i < kRawFiles);
            if (i == kRawFiles - 1)
                m_trans.WaitClearRam();
        } else if (file.kind == KX_UpdateDescription::Firmware) {
            m_trans.DownloadHexFile(file.hex, file.name, count, i + 1, false);
        } else if (file.kind == KX_UpdateDescription::Parameter) {
            params.push_back(file.param);
        } else {
            // Boot files are kept as pointers into m_files, which Run does not change, and are
            // sent only after the parameter files.
            boot.push_back(&file);
        }
    }
    if (m_type4) {
        m_trans.WaitEngraverReady();
        if (!params.empty())
            m_trans.DownloadFiles(params);
    }
    const int bootCount = int(boot.size());
    if (bootCount > 0) {
        // Boot files go in their own pass after EndConnection, numbered 1 to bootCount. They
        // follow the same rule as the type-2 pass: two raw files, then a RAM clear.
        m_trans.EndConnection();
        m_trans.FirmwareUpdate(bootCount);
        for (int j = 0; j < bootCount; ++j) {
            m_trans.DownloadHexFile(boot[size_t(j)]->hex, boot[size_t(j)]->name, bootCount, j + 1,
                                    j < kRawFiles);
            if (j == kRawFiles - 1)
                m_trans.WaitClearRam();
        }
    }
    // Only a type-2 update with at least one file flashes at the description's start address. Type
    // 4, or an empty list, sends a BootPrepareFlash record without data instead.
    if (count > 0 && !m_type4)
        m_trans.UpdateFlash(m_description.GetStartAddress());
    else
        m_trans.SendBootRecord(KX_Trans::BootPrepareFlash, 0, nullptr, false);
    m_trans.EndFirmwareUpdate();
}
