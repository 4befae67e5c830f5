#include "shell/CManagerApp.h"

#include "foundation/Charset.h"
#include "foundation/KX_Exception.h"
#include "foundation/KX_SettingsFile.h"
#include "foundation/KX_Trace.h"
#include "foundation/QLLangIni.h"
#include "foundationui/QLLangIniMenus.h"
#include "jobs/CPlatteDoc.h"
#include "jobsui/KX_JobQueueBar.h"
#include "matlib/KVMatDlgDialogs.h"
#include "matlib/KX_LaserType.h"
#include "matlib/KX_ProfileAccess.h"
#include "platform/CodePage.h"
#include "platform/Directories.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "platform/StringResource.h"
#include "platform/WholeFile.h"
#include "platformui/QtMessageBox.h"
#include "settings/KX_SettingsSaveReport.h"
#include "sheets/KX_Sheets.h"
#include "shell/CMainFrame.h"
#include "shell/KX_AboutDlg.h"
#include "shell/KX_CommandIcons.h"
#include "shell/KX_GraverFrame.h"
#include "shell/KX_PlateFileCommands.h"
#include "shellcore/KX_CommandIds.h"
#include "shellcore/KX_ProgramProfile.h"
#include "shellcore/KX_SettingsImport.h"
#include "shellcore/KX_StartFiles.h"
#include "shellcore/KX_UserFolders.h"

#include <QFileDialog>
#include <QMdiArea>
#include <QPageSetupDialog>
#include <QPrinter>

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kx_cmd;
using kx_settings_file::kSettingsFile;

namespace {

constexpr uint16_t kDialogNameMax = 254;
constexpr size_t kDialogBuffer = 256;

void Exclamation(const std::string& text) {
    platform::MessageBox(text, "", platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

} // namespace

CManagerApp::CManagerApp(int& argc, char** argv)
    : QApplication(argc, argv), m_applicationPath(platform::ProgramDirectory()),
      m_catalogue(std::make_unique<KX_Catalogue>(m_applicationPath)),
      m_settings(std::make_unique<KX_Settings>(*m_catalogue, m_applicationPath)),
      m_jobEnvironment(*m_settings, *m_catalogue),
      m_recentFiles(kRecentFileCount), m_sheetContext{*m_settings, *m_catalogue, &m_platteTemplate,
                                                      nullptr} {
    KX_JobEnvironment::Install(&m_jobEnvironment);
    KX_RasterOutputHost::Install(&m_rasterOutputHost);
    // The application's name, which the boxes and progress windows without a caption of their
    // own show as their title, is the one the main window shows.
    setApplicationName(platform::ToQString(kProductName));
    platformui::InstallQtMessageBoxes();
    QLLangIniInstallWindows();
    platform::SetStringResource(MENU_FRAME, kProductName);
    setWindowIcon(KX_ProgramIcon());
    MapCommands();
}

CManagerApp::~CManagerApp() {
    m_mainFrame.reset();
    KX_RasterOutputHost::Install(nullptr);
    KX_JobEnvironment::Install(nullptr);
    platform::SetMessageBoxPresenter({});
}

CManagerApp* CManagerApp::GetApp() {
    return qobject_cast<CManagerApp*>(QCoreApplication::instance());
}

bool CManagerApp::InitInstance() {
    KX_EvaluateTraceSwitches();
    CharsetInitTables();
    m_recentFiles.ReadList(kProgramProfile);
    if (!CheckSettingsFile())
        return false;
    m_settingsReady = true;
    m_settings->Load(kSettingsFile);
    kx_settings_file::WriteInt("Status", "Running", 1);
    WriteLaserType();
    ReportUnusableFiles();
    PrepareFolders();
    TheLangIni().SetLanguageDir(m_applicationPath);
    TheLangIni().SetLanguage(StartLanguage());
    if (!CreateMainFrame())
        return false;
    m_started = true;
    OpenStartDocument();
    m_mainFrame->UpdateTitle();
    if (KX_JobQueueBar* bar = m_mainFrame->GetQueueBar()) {
        try {
            bar->GetQueue().ScanSpoolDirectory(false);
        } catch (const KX_Exception& e) {
            e.ReportError();
        }
    }
    m_mainFrame->showMaximized();
    if (QMdiSubWindow* child = m_mainFrame->GetMdiArea()->activeSubWindow())
        child->showMaximized();
    m_mainFrame->RefreshParameterBars();
    m_mainFrame->UpdateCommandUI();
    // The transmission controller joins the frame with the engraver commands.
    return true;
}

int CManagerApp::ExitInstance() {
    // The frame goes first: it closes the job log.
    m_sheetContext.frame = nullptr;
    m_mainFrame.reset();
    // Settings that were never loaded hold construction defaults, which must not replace the
    // file's values; a start that failed (another manager holds the job log) leaves the file to
    // the program that runs.
    if (m_settingsReady && m_started) {
        KX_SaveSettingsReporting(*m_settings, kSettingsFile);
        kx_settings_file::WriteInt("Status", "Running", 0);
    }
    TheLangIni().Close();
    return 0;
}

int CManagerApp::StartLanguage() const {
    // A value that is no language index ("abc", "nan"), or one whose language file is not
    // installed, would leave every text showing its key: the default language is taken instead.
    const std::string text =
        platform::GetProfileString("AdvancedSetup", "Language", "", kSettingsFile);
    const int index = m_settings->GetLanguage();
    const bool number = text.find_first_not_of("0123456789") == std::string::npos;
    if (!number || index < 0 || index >= QLLangIni::kLanguageCount)
        return QLLangIni::kEnglish;
    const std::string file = std::string(QLLangIni::LanguageWord(index)) + ".ini";
    struct stat st {};
    if (::stat(platform::FindFileNoCase(m_applicationPath, file).c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode))
        return QLLangIni::kEnglish;
    return index;
}

bool CManagerApp::CheckSettingsFile() {
    m_settingsReady = false;
    // A directory or FIFO under the settings file's name reads as no settings at all, and an
    // import could not replace it: told as what it is, not as a missing file.
    const std::string path = platform::ResolveProfilePath(kSettingsFile);
    if (const std::string what = platform::DescribeNonRegular(path); !what.empty()) {
        platform::MessageBox(KX_StartFiles::SettingsFileUnusable(path, what), "",
                             platform::MB_OK | platform::MB_ICONSTOP);
        return false;
    }
    if (platform::GetPrivateProfileInt("Status", "Running", kNoRunningMark, kSettingsFile) !=
        kNoRunningMark)
        return true;
    Exclamation(kMissingSettings);
    try {
        ImportSettingsFile();
    } catch (const std::exception&) {
        Exclamation(kImportFailed);
        return false;
    }
    return true;
}

void CManagerApp::WriteLaserType() {
    std::string engraver;
    m_settings->GetEngraverName(engraver);
    bool yag = engraver == kYagEngraver;
    kx_settings_file::WriteText("AdvancedSetup", "Lasertype_Prim", yag ? "YAG" : "CO2");
    m_settings->SetLaserType(yag ? 1 : 0);
}

void CManagerApp::ReportUnusableFiles() {
    KX_LaserType configured; // sets the material file name of the configured laser types
    const std::vector<std::string> lines = KX_StartFiles::Unusable({
        {platform::ResolveProfilePath(kProgramProfile),
         "the recent files and the bar layout are neither read nor kept."},
        {platform::ResolveProfilePath(platform::kRegistryFile), "the trace switches stay off."},
        {platform::FindFileNoCase(m_applicationPath, KX_TEMPLATE_FILE),
         "the process colours, the size templates and the engraver's test commands take their "
         "defaults."},
        {KX_ProgramFile(ZD_String(m_applicationPath), KX_LaserType::GetMaterialFileName()).str(),
         "no material can be read from it or saved to it."},
    });
    if (lines.empty())
        return;
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    Exclamation(text + "Please move each of them away and start the program again.");
}

void CManagerApp::PrepareFolders() {
    std::vector<std::string> problems = KX_UserFolders::Prepare(*m_settings, kSettingsFile);
    if (problems.empty())
        return;
    std::string text;
    for (const std::string& problem : problems)
        text += problem + "\n";
    Exclamation(text + "Please choose the folders in the Options (Directories).");
}

bool CManagerApp::CreateMainFrame() {
    m_mainFrame = std::make_unique<CMainFrame>(*m_settings, m_platteTemplate, m_recentFiles);
    m_mainFrame->SetApplicationTarget(this);
    m_mainFrame->GetPlateFileCommands().SetCatalogue(m_catalogue.get());
    std::string failure;
    if (!m_mainFrame->Create(m_settings->GetTimerIntervall(), m_applicationPath + "KXLOG.VOL",
                             JobLogPassword(), failure)) {
        m_mainFrame.reset();
        platform::MessageBox(failure + "\nThis program will exit.", "",
                             platform::MB_OK | platform::MB_ICONSTOP);
        return false;
    }
    m_mainFrame->LoadFrame(MENU_FRAME);
    m_sheetContext.frame = m_mainFrame.get();
    return true;
}

void CManagerApp::OpenStartDocument() {
    // The whole command line past the program name is one document path.
    QStringList args = arguments();
    args.removeFirst();
    QString path = args.join(' ');
    // A file that does not open has been reported; the operator starts with a new plate.
    if (!path.isEmpty() && m_mainFrame->OpenPlate(platform::FromQString(path)) != nullptr)
        return;
    m_mainFrame->NewPlate();
}

std::string CManagerApp::JobLogPassword() {
    return platform::GetProfileString(kJobLogSection, kJobLogPasswordKey, kJobLogDefaultPassword,
                                      kSettingsFile);
}

// ---- settings import

bool CManagerApp::ChooseSettingsFile(std::string& path) {
    // The installation file lies in the program directory; the filter offers it and the
    // settings file itself, in any letter case.
    QString chosen = QFileDialog::getOpenFileName(
        nullptr, QString(), platform::ToQString(m_applicationPath),
        "Korvex Settings Files (KORVEX.INI KORVEX5.INI korvex.ini korvex5.ini Korvex.ini "
        "Korvex5.ini)");
    if (chosen.isEmpty())
        return false;
    path = platform::FromQString(chosen);
    return true;
}

void CManagerApp::ImportSettingsFile() {
    std::string source;
    if (!ChooseSettingsFile(source))
        throw KX_Exception(kx_code::kImportCancelled);
    KX_SettingsImport::CopySections(source, kSettingsFile);
    // The settings look their engraver type up in the catalogue: it must hold the imported
    // tables before they load, or the type is lost and the plate has no size.
    m_catalogue->Reload(kSettingsFile);
    m_settings->Load(source.c_str());
    KX_SaveSettingsReporting(*m_settings, kSettingsFile);
}

// ---- services

void CManagerApp::WriteNetMessage(const std::string& text) {
    if (!m_settings->GetForwardToNet())
        return;
    std::string path;
    m_settings->GetSpoolPath(path);
    path += "NETMSG.TXT";
    // Others may write into a shared spool folder: a link planted under the name is not
    // followed, so the text never lands in a file the link points to.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    close(fd);
}

bool CManagerApp::IsEngraverConnected() const {
    return m_mainFrame && m_mainFrame->IsConnected();
}

void CManagerApp::ShowInfo(const std::string& text) {
    if (m_mainFrame)
        m_mainFrame->ShowMessage(text);
}

void CManagerApp::BringMainWindowToFront() {
    if (m_mainFrame) {
        m_mainFrame->raise();
        m_mainFrame->activateWindow();
    }
}

// ---- commands

void CManagerApp::MapCommands() {
    OnCmd(ID_APP_ABOUT, [this] {
        KX_AboutDlg about(m_mainFrame.get());
        about.exec();
    });
    OnCmd(ID_MATERIAL_SETUP, [this] { OnMaterialSetup(); });
    OnCmd(ID_SIZE_TEMPLATES, [this] { OnSizeTemplates(); });
    OnCmd(ID_OPTIONS, [this] { KX_RunOptionsSheet(m_sheetContext, m_mainFrame.get()); });
    OnCmd(ID_SERVICE,
          [this] { KX_RunServiceSheetWithPassword(m_sheetContext, m_mainFrame.get()); });
    OnCmd(ID_ADVANCED, [this] { KX_RunAdvancedSheet(m_sheetContext, m_mainFrame.get()); });
    // The plate windows' shortcut asks for the access code as the menu command does.
    OnCmd(ID_SERVICE_DIRECT,
          [this] { KX_RunServiceSheetWithPassword(m_sheetContext, m_mainFrame.get()); });
    OnCmd(ID_FILE_NEW, [this] {
        if (m_mainFrame)
            m_mainFrame->NewPlate();
    });
    OnCmd(ID_FILE_PRINT_SETUP, [this] { OnPrintSetup(); });
    OnCmd(ID_APP_EXIT, [this] {
        if (m_mainFrame)
            m_mainFrame->close();
    });
}

void CManagerApp::OnMaterialSetup() {
    char name[kDialogBuffer] = "";
    uintptr_t parent = m_mainFrame ? uintptr_t(m_mainFrame->winId()) : 0;
    if (KVMATDIALOG(name, kDialogNameMax, parent) <= 0)
        return;
    m_catalogue->LoadMaterials();
    if (m_mainFrame)
        m_mainFrame->RefreshMaterialBars();
    CPlatteDoc* doc = m_mainFrame ? m_mainFrame->GetActivePlatteDoc() : nullptr;
    if (!doc)
        return;
    const std::string plateMaterial = doc->GetPlatte().GetMaterial().GetName().str();
    if (plateMaterial.empty())
        return;
    if (const ZD_Material* material = m_catalogue->FindMaterial(ZD_String(plateMaterial))) {
        doc->GetPlatte().SetMaterial(*material);
        doc->UpdateAllViews(nullptr, KX_PlateHint::Jobs);
    }
}

void CManagerApp::OnSizeTemplates() {
    char name[kDialogBuffer] = "";
    double width = 0, height = 0;
    uintptr_t parent = m_mainFrame ? uintptr_t(m_mainFrame->winId()) : 0;
    KVSIZEDIALOG(name, &width, &height, int16_t(kDialogNameMax), parent);
}

QPrinter& CManagerApp::GetPrinter() {
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>();
    return *m_printer;
}

void CManagerApp::OnPrintSetup() {
    QPageSetupDialog dialog(&GetPrinter(), m_mainFrame.get());
    dialog.exec();
}
