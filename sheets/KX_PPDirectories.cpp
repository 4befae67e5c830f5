/*
 * Keeps the archive, spool and work folders as labels whose values change only through the three
 * buttons. Each button opens the chooser and refuses a folder that SameFolder finds equal to a
 * conflicting one. Otherwise the folder is taken with Take, which redisplays it and marks the page
 * modified. OK then checks that every non-empty folder can take new files before storing all
 * three.
 */
#include "sheets/KX_PPDirectories.h"

#include "foundation/QLLangIni.h"
#include "platform/Directories.h"
#include "platform/MessageBox.h"
#include "settings/KX_Settings.h"
#include "sheets/KX_DirectoryDialog.h"

#include <filesystem>
#include <system_error>

KX_PPDirectories::KX_PPDirectories(KX_SheetContext& context)
    : KX_LangPropertyPage(context, kTemplateId, "Directories"),
      m_chooser(KX_ChooseDirectoryDialog) {}

std::vector<KX_ControlTemplate> KX_PPDirectories::GetTemplate() const {
    using K = KX_ControlKind;
    return {
        {kArchiveText, K::Label, "Archivpfad", 12, 18, 400, 24},
        {kSpoolText, K::Label, "Spoolpfad", 12, 58, 400, 24},
        {kWorkText, K::Label, "Workpfad", 12, 98, 400, 24},
        {kArchiveButton, K::Button, ":B_Archiv", 420, 16, 120, 28},
        {kSpoolButton, K::Button, ":B_Warten", 420, 56, 120, 28},
        {kWorkButton, K::Button, ":B_Bearbeitung", 420, 96, 120, 28},
    };
}

bool KX_PPDirectories::OnInitDialog() {
    KX_LangPropertyPage::OnInitDialog();
    Settings().GetArchivePath(m_archive);
    Settings().GetSpoolPath(m_spool);
    Settings().GetWorkPath(m_work);
    UpdateData(false);
    return true;
}

void KX_PPDirectories::DoDataExchange(KX_DataExchange& dx) {
    dx.Text(kArchiveText, m_archive, kMaxPath);
    dx.Text(kSpoolText, m_spool, kMaxPath);
    dx.Text(kWorkText, m_work, kMaxPath);
}

bool KX_PPDirectories::OnSetActive() {
    Translate("PP_Directories");
    return true;
}

void KX_PPDirectories::OnCommand(int id, KX_Notify code) {
    if (code != KX_Notify::Clicked)
        return;
    if (id == kArchiveButton)
        OnArchive();
    else if (id == kSpoolButton)
        OnSpool();
    else if (id == kWorkButton)
        OnWork();
}

bool KX_PPDirectories::OnOK() {
    if (!UpdateData(true))
        return false;
    // Jobs are moved into and out of these folders: one that cannot take a file would fail only
    // later, when a job is placed. An empty entry stands for the user's own folder.
    for (const std::string* folder : {&m_archive, &m_spool, &m_work}) {
        // Folders are checked in the order archive, spool, work, and the first one refused stops
        // OK with nothing stored.
        if (folder->empty() || platform::CanCreateFilesIn(*folder))
            continue;
        platform::MessageBox(QLLangIniFill(Text("INFOS", "I_FOLDER_NOT_WRITABLE"), {*folder}),
                             kx_ddx::Caption(), platform::MB_OK | platform::MB_ICONSTOP);
        return false;
    }
    Settings().SetArchivePath(m_archive);
    Settings().SetSpoolPath(m_spool);
    Settings().SetWorkPath(m_work);
    return true;
}

bool KX_PPDirectories::SameFolder(const std::string& a, const std::string& b) {
    auto canonical = [](const std::string& text) {
        std::error_code error;
        // weakly_canonical resolves the part of the path that exists and appends the rest; if it
        // fails, a purely lexical normalisation is used instead.
        std::filesystem::path path = std::filesystem::weakly_canonical(text, error);
        if (error)
            path = std::filesystem::path(text).lexically_normal();
        std::string result = path.string();
        // Strips trailing slashes, so "/data/spool/" and "/data/x/../spool" both become
        // "/data/spool"; the size check keeps the root "/" intact.
        while (result.size() > 1 && result.back() == '/')
            result.pop_back();
        return result;
    };
    // An empty folder equals only another empty one, so an unset folder never blocks a choice.
    if (a.empty() || b.empty())
        return a == b;
    return canonical(a) == canonical(b);
}

bool KX_PPDirectories::ChooseDirectory(std::string& folder) {
    return m_chooser && m_chooser(Text("STRINGS", "S_CHOOSE_DIRECTORY"), folder);
}

void KX_PPDirectories::Refuse(const char* key) {
    platform::MessageBox(Text("INFOS", key), kx_ddx::Caption(),
                         platform::MB_OK | platform::MB_ICONSTOP);
}

// Refreshes all three labels from the members, not only the one just set.
void KX_PPDirectories::Take(std::string& member, const std::string& folder) {
    member = folder;
    UpdateData(false);
    SetModified();
}

void KX_PPDirectories::OnArchive() {
    std::string folder;
    if (!ChooseDirectory(folder))
        return;
    // Archive may equal work; it is only kept apart from the spool folder. A refused choice leaves
    // the member unchanged.
    if (SameFolder(folder, m_spool))
        return Refuse("I_ARCHIVE_NOT_SPOOL");
    Take(m_archive, folder);
}

void KX_PPDirectories::OnSpool() {
    std::string folder;
    if (!ChooseDirectory(folder))
        return;
    // The spool folder is compared with both others; work is checked first, so when both match,
    // the work message is the one shown.
    if (SameFolder(folder, m_work))
        return Refuse("I_SPOOL_NOT_WORK");
    if (SameFolder(folder, m_archive))
        return Refuse("I_SPOOL_NOT_ARCHIVE");
    Take(m_spool, folder);
}

void KX_PPDirectories::OnWork() {
    std::string folder;
    if (!ChooseDirectory(folder))
        return;
    if (SameFolder(folder, m_spool))
        return Refuse("I_WORK_NOT_SPOOL");
    Take(m_work, folder);
}
