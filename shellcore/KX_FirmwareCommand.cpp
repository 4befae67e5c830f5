/*
 * Runs the firmware update command and reports every outcome it handles in a message box through
 * the frame. Run picks the protocol type, has the operator choose an update description, and makes
 * sure the connection and the engraver's protocol suit that file. Download then hands the file to
 * KX_FirmwareUpdate in two phases: Prepare checks it, and only after that does Run send it. Around
 * the download, the status timer stops reading engraver errors and its serial link is closed.
 */
#include "shellcore/KX_FirmwareCommand.h"

#include "foundation/KX_Exception.h"
#include "laser/KX_FirmwareUpdate.h"
#include "laser/KX_Trans.h"
#include "link/KX_ProtocolType.h"

#include <new>

namespace {

constexpr const char* kType4Description = "Update2.kvu";

std::string FileNameOf(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

void KX_FirmwareCommand::Run() {
    KX_Trans* trans = m_frame.GetTrans();
    if (!trans)
        return;
    bool type4 = GetProtocolType() == KX_ProtocolType::Type4;
    // Only a non-Type4 update needs the link closed first; a Type4 update may go ahead while
    // connected.
    if (!type4 && trans->IsConnected()) {
        m_frame.Message("INFOS", "I_DO_END_CONNECTION", false, "");
        return;
    }
    std::string path = m_frame.ChooseUpdateFile(type4);
    if (path.empty())
        return;
    // A Type4 description chosen while the protocol is not Type4: the operator must OK a
    // connection, and after connecting the protocol is read again; the update goes on, as Type4,
    // only if it now reports Type4.
    if (!type4 && FileNameOf(path) == kType4Description) {
        if (!m_frame.Message("INFOS", "I_OPEN_CONNECTION_TO_CHECK_ENGRAVER_AND_UPDATEFILE_VERSION",
                             true, ""))
            return;
        m_frame.Connect();
        if (!trans->IsConnected()) {
            m_frame.Message("ERRORS", "E_UPDATE_NOT_STARTED_CANNOT_CHECK_CONNECTION", false, "");
            return;
        }
        type4 = GetProtocolType() == KX_ProtocolType::Type4;
        if (!type4) {
            m_frame.Message("ERRORS", "E_CANNOT_UPDATE_WRONG_UPDATEFILE_VERSION", false, "");
            return;
        }
    }
    // Error reading stays suppressed for the whole of Download and is switched back on after
    // Download returns.
    m_frame.SetSuppressErrors(true);
    m_frame.ReleaseErrorPort();
    Download(*trans, path, type4);
    m_frame.SetSuppressErrors(false);
}

void KX_FirmwareCommand::Download(KX_Trans& trans, const std::string& path, bool type4) {
    KX_FirmwareUpdate update(trans, type4);
    // Every file is checked first: nothing goes to the engraver for an update that cannot end.
    // Its failure says so: the engraver still runs what it had.
    try {
        // A failure here returns before the progress window is attached, so nothing has been sent.
        update.Prepare(path);
    } catch (const KX_Exception& error) {
        m_frame.Message("ERRORS", "E_UPDATE_NOT_STARTED_BAD_DESCRIPTION", false, error.GetDetail());
        return;
    } catch (const std::bad_alloc&) {
        m_frame.Message("ERRORS", "E_UPDATE_NOT_STARTED_BAD_DESCRIPTION", false, "");
        return;
    }
    // The progress window is attached only for the sending phase; each way out of the try detaches
    // it again.
    trans.SetDownloadProgress(&m_frame.GetDownloadProgress());
    try {
        update.Run();
        trans.SetDownloadProgress(nullptr);
        m_frame.Message("INFOS", "I_UPDATE_FIRMWARE_OK", false, "");
    } catch (const KX_Exception& error) {
        // EndFirmwareUpdate comes before the window is detached; an operator's cancel
        // (kDownloadCancelled) ends quietly, and any other failure shows E_DOWNLOAD_FAILED.
        trans.EndFirmwareUpdate();
        trans.SetDownloadProgress(nullptr);
        if (error.GetCode() != kx_code::kDownloadCancelled)
            m_frame.Message("ERRORS", "E_DOWNLOAD_FAILED", false, error.GetDetail());
    } catch (const std::bad_alloc&) {
        trans.EndFirmwareUpdate();
        trans.SetDownloadProgress(nullptr);
        m_frame.Message("ERRORS", "E_DOWNLOAD_FAILED", false, "");
    }
}
