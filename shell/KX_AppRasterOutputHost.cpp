/*
 * Forwards the raster output engine's calls to the running application, which it looks up again on
 * each call through CManagerApp::GetApp. A method that needs the application or its main frame
 * does nothing when either is absent, and the log methods also skip a null job. Vector output
 * builds a KX_JobVectors for each call over the given stream, the plate and the application's
 * settings.
 */
#include "shell/KX_AppRasterOutputHost.h"

#include "foundation/QLLangIni.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "shell/CMainFrame.h"
#include "shell/CManagerApp.h"
#include "vectors/KX_JobVectors.h"

// The key names an entry of the INFOS section, and it is the translated text that is written, not
// the key.
void KX_AppRasterOutputHost::WriteNetMessage(const std::string& infosKey) {
    if (CManagerApp* app = CManagerApp::GetApp())
        app->WriteNetMessage(TheLangIni().GetText("INFOS", infosKey, true));
}

// Sets the frame's poll timer back to the interval held in the settings.
void KX_AppRasterOutputHost::RestorePollTimer() {
    CManagerApp* app = CManagerApp::GetApp();
    if (app && app->GetMainFrame())
        app->GetMainFrame()->SetPollTimer(app->GetSettings().GetTimerIntervall());
}

void KX_AppRasterOutputHost::RepaintMainWindow() {
    CManagerApp* app = CManagerApp::GetApp();
    if (app && app->GetMainFrame())
        app->GetMainFrame()->update();
}

void KX_AppRasterOutputHost::AddPendingLogJob(KX_Job* job) {
    CManagerApp* app = CManagerApp::GetApp();
    if (job && app && app->GetMainFrame())
        app->GetMainFrame()->AddPendingLogJob(*job);
}

void KX_AppRasterOutputHost::DropPendingLogJobs() {
    CManagerApp* app = CManagerApp::GetApp();
    if (app && app->GetMainFrame())
        app->GetMainFrame()->DropPendingLogJobs();
}

void KX_AppRasterOutputHost::AddPartlyBurntLogJob(KX_Job* job, double share) {
    CManagerApp* app = CManagerApp::GetApp();
    if (job && app && app->GetMainFrame())
        app->GetMainFrame()->GetEngraverStatus().AddPartlyBurntLogJob(*job, share);
}

bool KX_AppRasterOutputHost::MayWriteVectors(const KX_Job& job) const {
    return KX_JobVectors::MayWriteVectors(job);
}

void KX_AppRasterOutputHost::RemoveFlaggedJobs(CPlatteDoc& document) {
    document.RemoveFlaggedJobs();
}

void KX_AppRasterOutputHost::OutputVectors(KX_Job& job, CPlatteDoc& document,
                                           KX_LaserStreamBase& stream) {
    if (CManagerApp* app = CManagerApp::GetApp())
        KX_JobVectors(stream, document, app->GetSettings()).OutputVectors(job);
}
