/*
 * Answers the jobs' questions through the application. Most methods forward straight to the
 * settings holder or the catalogue it was given, and the path getters turn the settings'
 * out-parameters into return values. Messages take their texts from the language file and show
 * modal boxes. Methods that need the main frame or the plate template look up the running
 * application on each call, and answer false, null or an empty list when there is no application
 * or no frame.
 */
#include "shell/KX_AppJobEnvironment.h"

#include "foundation/KX_ErrorLog.h"
#include "foundation/KX_Exception.h"
#include "foundation/QLLangIni.h"
#include "jobs/CPlatteDoc.h"
#include "platform/Directories.h"
#include "platform/MessageBox.h"
#include "settings/KX_Catalogue.h"
#include "settings/KX_Settings.h"
#include "sheets/KX_DataExchange.h"
#include "sheets/KX_MarkerPosDlg.h"
#include "shell/CMainFrame.h"
#include "shell/CManagerApp.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>

// Each path getter lets the settings fill a local string and returns it by value.
std::string KX_AppJobEnvironment::GetArchivePath() const {
    std::string path;
    m_settings.GetArchivePath(path);
    return path;
}

int32_t KX_AppJobEnvironment::GetLayerCount() const {
    return m_settings.GetLayerCount();
}

int32_t KX_AppJobEnvironment::GetUsableHeightUm() const {
    return m_settings.GetUsableHeightUm();
}

int32_t KX_AppJobEnvironment::GetCuttingBorderUm() const {
    return m_settings.GetCuttingBorderUm();
}

// A static lookup on KX_Settings; neither the settings holder nor the catalogue is used.
void KX_AppJobEnvironment::GetLevelTable(int mode, uint8_t* table, int& count) const {
    KX_Settings::GetLevelTable(mode, table, count);
}

const ZD_Material* KX_AppJobEnvironment::FindMaterial(const std::string& name) const {
    return m_catalogue.FindMaterial(ZD_String(name));
}

const ZD_Material* KX_AppJobEnvironment::GetDefaultMaterial() const {
    // The address of the catalogue's default material, so it is never null, unlike FindMaterial.
    return &m_catalogue.GetDefaultMaterial();
}

int KX_AppJobEnvironment::FindProcessByColor(uint8_t& red, uint8_t& green, uint8_t& blue) const {
    // The catalogue gets the colour as one value and may change it; its channels are copied back
    // so the caller sees what it left.
    KX_RGB colour{red, green, blue};
    int process = m_catalogue.FindProcessByColor(colour);
    red = colour.red;
    green = colour.green;
    blue = colour.blue;
    return process;
}

std::string KX_AppJobEnvironment::GetSpoolPath() const {
    std::string path;
    m_settings.GetSpoolPath(path);
    return path;
}

std::string KX_AppJobEnvironment::GetWorkPath() const {
    std::string path;
    m_settings.GetWorkPath(path);
    return path;
}

double KX_AppJobEnvironment::GetUsableWidth() const {
    return m_settings.GetUsableWidth();
}

double KX_AppJobEnvironment::GetUsableHeight() const {
    return m_settings.GetUsableHeight();
}

int32_t KX_AppJobEnvironment::GetUsableWidthUm() const {
    return m_settings.GetUsableWidthUm();
}

int32_t KX_AppJobEnvironment::GetEngraverTypeNumber() const {
    return m_settings.GetEngraverTypeNumber();
}

int32_t KX_AppJobEnvironment::GetMaxGraveVelocity() const {
    return m_settings.GetMaxGraveVelocity();
}

void KX_AppJobEnvironment::SetLayerCount(int32_t count) const {
    m_settings.SetLayerCount(count);
}

void KX_AppJobEnvironment::SetZProgress(float mm) const {
    m_settings.SetZProgress(mm);
}

int32_t KX_AppJobEnvironment::GetUseRotaryFixture() const {
    return m_settings.GetUseRotaryFixture();
}

void KX_AppJobEnvironment::SetUseRotaryFixture(int32_t on) const {
    m_settings.SetUseRotaryFixture(on);
}

float KX_AppJobEnvironment::GetRotaryDiameter() const {
    return m_settings.GetRotaryDiameter();
}

void KX_AppJobEnvironment::SetRotaryDiameter(float mm) const {
    m_settings.SetRotaryDiameter(mm);
}

double KX_AppJobEnvironment::GetRotaryFactor() const {
    return m_settings.GetRotaryFactor();
}

void KX_AppJobEnvironment::ReloadMaterials() const {
    m_catalogue.LoadMaterials();
}

bool KX_AppJobEnvironment::ShowMessage(const std::string& section, const std::string& key,
                                       MessageKind kind) const {
    std::string text = TheLangIni().GetText(section, key, true);
    // Yes/No answers true only for Yes, and OK/Cancel only for OK; a plain Ok box has nothing to
    // choose and always answers true.
    switch (kind) {
    case MessageKind::YesNo:
        return platform::MessageBox(text, "", platform::MB_YESNO | platform::MB_ICONQUESTION) ==
               platform::IDYES;
    case MessageKind::OkCancel:
        return platform::MessageBox(text, "", platform::MB_OKCANCEL | platform::MB_ICONQUESTION) ==
               platform::IDOK;
    case MessageKind::Ok:
        break;
    }
    platform::MessageBox(text, "", platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return true;
}

// The cause the operator can act on: a name taken, a folder that may not be written, a full disk;
// anything else with the system's own words.
void KX_AppJobEnvironment::ReportJobFileMoveFailure(const std::string& folder, int error) const {
    const QLLangIni& lang = TheLangIni();
    std::string text;
    // EPERM and EROFS share the denied text with EACCES, and EDQUOT shares the no-space text with
    // ENOSPC. Any other code, such as ENOENT, gets the general text followed by strerror's
    // description on a new line.
    switch (error) {
    case EEXIST:
        text = lang.GetText("ERRORS", "E_MOVE_JOBFILE_EXISTS");
        break;
    case EACCES:
    case EPERM:
    case EROFS:
        text = lang.GetText("ERRORS", "E_MOVE_JOBFILE_DENIED");
        break;
    case ENOSPC:
    case EDQUOT:
        text = lang.GetText("ERRORS", "E_MOVE_JOBFILE_NO_SPACE");
        break;
    default:
        text = lang.GetText("ERRORS", "E_MOVE_JOBFILE_FAILED") + "\n" + std::strerror(error);
        break;
    }
    // The folder is filled into whichever text was chosen.
    platform::MessageBox(QLLangIniFill(text, {folder}), "",
                         platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

bool KX_AppJobEnvironment::AskPosition(double& xMm, double& yMm) const {
    // A dialog needs the widget application; without one nothing can be asked.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return false;
    // Without the application the dialog has no parent window.
    CManagerApp* app = CManagerApp::GetApp();
    KX_MarkerPosDlg dialog(m_settings.GetCurrentUnit() == KX_UNIT_INCH, m_settings.GetUsableWidth(),
                           m_settings.GetUsableHeight(), app ? app->GetMainFrame() : nullptr);
    // The dialog starts at the caller's position; on cancel the caller's values stay as they were.
    dialog.SetX(xMm);
    dialog.SetY(yMm);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    xMm = dialog.GetX();
    yMm = dialog.GetY();
    return true;
}

void KX_AppJobEnvironment::ShowText(const std::string& text) const {
    platform::MessageBox(text, "", platform::MB_OK);
}

void KX_AppJobEnvironment::ReportUndefinedMaterial(const std::string& name) const {
    platform::MessageBox(UndefinedMaterialText(name), "",
                         platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

void KX_AppJobEnvironment::SetWaitCursor(bool on) const {
    // Without a GUI application there is no cursor to set.
    if (QGuiApplication::instance() == nullptr) {
        return;
    }
    if (on) {
        // Qt stacks override cursors, so each call with true needs a later call with false to
        // bring the normal cursor back.
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    } else {
        QGuiApplication::restoreOverrideCursor();
    }
}

void KX_AppJobEnvironment::ReportSpoolFailure(const std::string& fileName,
                                              const std::string& reason) const {
    // Reported as errors are: a line in the error log and a box. The scan reports a file once
    // for each state it fails in, so the box does not come back at every scan.
    std::string text = "Could not load the job file " + fileName + ":\n" + reason;
    // The log line is written before the modal box, so it is there even while the box waits.
    KX_ErrorLog::Append(GetTimeStamp(), text);
    platform::MessageBox(text, "", platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

bool KX_AppJobEnvironment::CanUseRotaryFixture() const {
    CManagerApp* app = CManagerApp::GetApp();
    CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
    return frame && frame->CanTurnPlates();
}

CPlatteDoc* KX_AppJobEnvironment::GetActivePlatteDoc() const {
    CManagerApp* app = CManagerApp::GetApp();
    CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
    return frame ? frame->GetActivePlatteDoc() : nullptr;
}

std::vector<CPlatteDoc*> KX_AppJobEnvironment::GetOpenPlatteDocs() const {
    std::vector<CPlatteDoc*> docs;
    // Documents of the plate template that are not CPlatteDoc are skipped; without an application
    // the list is empty.
    if (CManagerApp* app = CManagerApp::GetApp())
        for (platform::CDocument* document : app->GetPlatteTemplate().GetDocuments())
            if (auto* doc = dynamic_cast<CPlatteDoc*>(document))
                docs.push_back(doc);
    return docs;
}

void KX_AppJobEnvironment::BringMainWindowToFront() const {
    if (CManagerApp* app = CManagerApp::GetApp())
        app->BringMainWindowToFront();
}
