#include "jobs/CPlatteDoc.h"

#include "foundation/KX_Exception.h"
#include "foundation/QLLangIni.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobEnvironment.h"
#include "jobs/KX_JobLoader.h"
#include "jobs/KX_JobPlacement.h"
#include "jobs/KX_JobQueue.h"
#include "jobs/KX_PlateJobFiles.h"
#include "jobs/KX_PlateScaleView.h"
#include "jobs/KX_PlateSizeCheck.h"
#include "jobs/KX_PlatteFile.h"
#include "platform/Archive.h"
#include "platform/AtomicFile.h"
#include "platform/MonotonicClock.h"
#include "platform/WholeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

IMPLEMENT_DYNAMIC(CPlatteDoc, platform::CDocument)

namespace {

using Kind = KX_JobEnvironment::MessageKind;

const KX_JobEnvironment& Env() {
    return KX_JobEnvironment::Current();
}

void Error(const char* key, bool toFront) {
    if (toFront) {
        Env().BringMainWindowToFront();
    }
    Env().ShowMessage("ERRORS", key, Kind::Ok);
}

// ResIndex compared in tenths, truncated (2.54 and 2.545 are one resolution).
int32_t Tenths(float resIndex) {
    return static_cast<int32_t>(resIndex * 10.0f);
}

// The job's graphics data kind: the bits per pixel of its data file (0 when unknown).
int32_t DataKindOf(const KX_Job& job) {
    return job.GetBitsPerPixel() & 0xFF;
}

} // namespace

CPlatteDoc::CPlatteDoc() = default;

CPlatteDoc::~CPlatteDoc() {
    DeleteContents();
}

bool CPlatteDoc::OnNewDocument() {
    DeleteContents();
    SetModifiedFlag(false);
    InitDefaults();
    if (const ZD_Material* material = Env().GetDefaultMaterial()) {
        m_platte.SetMaterial(*material);
    }
    return true;
}

void CPlatteDoc::InitDefaults() {
    m_workingSize = KX_COORD(Env().GetUsableWidthUm(), Env().GetUsableHeightUm());
    m_zoom = kDefaultZoom;
}

void CPlatteDoc::DeleteContents() {
    for (int i = 0; i < m_jobs.GetSize(); ++i) {
        delete m_jobs.GetAt(i);
    }
    m_jobs.RemoveAll();
    m_markers.DeleteAll();
    // An emptied document is turned for no workpiece; the next first job or the operator
    // decides.
    m_workpieceMm.reset();
    m_flatHeightMm.reset();
}

int16_t CPlatteDoc::CountSelectedJobs() const {
    int16_t count = 0;
    for (int i = 0; i < m_jobs.GetSize(); ++i) {
        if (m_jobs.GetAt(i)->IsSelected()) {
            ++count;
        }
    }
    return count;
}

bool CPlatteDoc::IsAnyJobSelected() const {
    for (int i = 0; i < m_jobs.GetSize(); ++i) {
        if (m_jobs.GetAt(i)->IsSelected()) {
            return true;
        }
    }
    return false;
}

void CPlatteDoc::GetSelectedJobs(KX_JobArray& jobs) const {
    for (int i = 0; i < m_jobs.GetSize(); ++i) {
        if (m_jobs.GetAt(i)->IsSelected()) {
            jobs.Add(m_jobs.GetAt(i));
        }
    }
}

KX_Job* CPlatteDoc::GetLastSelectedJob() const {
    for (int i = m_jobs.GetSize() - 1; i >= 0; --i) {
        if (m_jobs.GetAt(i)->IsSelected()) {
            return m_jobs.GetAt(i);
        }
    }
    return nullptr;
}

KX_Job* CPlatteDoc::FindJob(const std::string& fileName, const std::string& number) const {
    for (int i = 0; i < m_jobs.GetSize(); ++i) {
        KX_Job* job = m_jobs.GetAt(i);
        if (job->GetDataFileName() == fileName && job->GetNumber() == number) {
            return job;
        }
    }
    return nullptr;
}

bool CPlatteDoc::JobFitsPlate(const KX_Job& job) const {
    if (m_process != job.GetProcess() || Tenths(m_resIndex) != Tenths(job.GetResIndex())) {
        return false;
    }
    int32_t kind = DataKindOf(job);
    return m_dataKind == 0 || kind == 0 || m_dataKind == kind;
}

void CPlatteDoc::SetRotaryPlate(float diameterMm) {
    const float diameter = KX_RotaryFixture::RoundedDiameterMm(diameterMm);
    if (!(diameter > 0))
        return;
    if (!m_flatHeightMm)
        m_flatHeightMm = m_platte.GetHeight();
    m_workpieceMm = diameter;
    *m_platte.GetStampOrientationPtr() = 1;
    *m_platte.GetHeightPtr() = KX_RotaryFixture::CircumferenceMm(diameter);
    ShowPlateSizeInViews();
}

void CPlatteDoc::SetFlatPlate(bool wasRotary) {
    const bool wentOntoFixture = wasRotary || m_flatHeightMm.has_value();
    const KX_COORD size(m_platte.GetWidthUm(), m_platte.GetHeightUm());
    m_workpieceMm.reset();
    *m_platte.GetStampOrientationPtr() = 0;
    if (m_flatHeightMm)
        *m_platte.GetHeightPtr() = *m_flatHeightMm;
    m_flatHeightMm.reset();
    CutToUsableSize();
    // A plate that went onto the fixture may still be shown at the fixture's size; any other
    // keeps its views' scale and zoom unless its size changed.
    if (wentOntoFixture || KX_COORD(m_platte.GetWidthUm(), m_platte.GetHeightUm()) != size)
        UpdateAllViews(nullptr, KX_PlateHint::PlateLayout);
}

void CPlatteDoc::KeepWithinUsableSize() {
    if (CutToUsableSize())
        UpdateAllViews(nullptr, KX_PlateHint::PlateLayout);
}

bool CPlatteDoc::CutToUsableSize() {
    const KX_JobEnvironment& env = KX_JobEnvironment::Current();
    const float width = m_platte.GetWidth();
    const float height = m_platte.GetHeight();
    KX_PlateSizeCheck(env.GetUsableWidth(), env.GetUsableHeight(), false)
        .KeepWithin(*m_platte.GetWidthPtr(), *m_platte.GetHeightPtr(), m_platte.GetOrientation(),
                    m_platte.IsUse2Plates());
    return m_platte.GetWidth() != width || m_platte.GetHeight() != height;
}

std::optional<float> CPlatteDoc::GetWorkpieceDiameter() const {
    return m_workpieceMm;
}

std::optional<float> CPlatteDoc::WorkpieceOfOpenedPlate() const {
    // A plate whose stamps are not turned was not turned for the fixture, whatever its jobs ask
    // for (the fixture was not to be had when they came, or the operator made it flat).
    if (m_platte.GetStampOrientation() == 0)
        return std::nullopt;
    const float height = m_platte.GetHeight();
    std::optional<float> first;
    for (int i = 0; i < m_jobs.GetSize(); ++i) {
        const KX_Job& job = *m_jobs.GetAt(i);
        const KX_Werkstueck& workpiece = job.GetWerkstueck();
        // A job whose file is missing was never read: its diameter is not known.
        if (!job.IsActive() || !workpiece.GetUseRotary() || !(workpiece.GetRotaryValue() > 0))
            continue;
        const float diameter = KX_RotaryFixture::RoundedDiameterMm(workpiece.GetRotaryValue());
        if (KX_RotaryFixture::CircumferenceMm(diameter) == height)
            return diameter;
        if (!first)
            first = diameter;
    }
    if (const std::optional<float> turnedFor = KX_RotaryFixture::DiameterOfCircumference(height))
        return turnedFor;
    return first;
}

KX_RotaryFixture CPlatteDoc::GetFixtureToBurn() const {
    if (const std::optional<float> diameter = GetWorkpieceDiameter())
        return KX_RotaryFixture{true, *diameter};
    return KX_RotaryFixture{};
}

bool CPlatteDoc::IsRotaryPlate() const {
    return GetWorkpieceDiameter().has_value();
}

bool CPlatteDoc::AnotherPlateHasJobsOnTheFixture() const {
    for (const CPlatteDoc* doc : KX_JobEnvironment::Current().GetOpenPlatteDocs())
        if (doc != this && doc->IsRotaryPlate() && doc->GetJobCount() > 0)
            return true;
    return false;
}

KX_RotaryRecord CPlatteDoc::GetRotaryRecord() const {
    return {m_workpieceMm, m_flatHeightMm, m_platte.GetStampOrientation(), m_platte.GetHeight()};
}

void CPlatteDoc::RestoreRotaryRecord(const KX_RotaryRecord& record) {
    m_workpieceMm = record.workpieceMm;
    m_flatHeightMm = record.flatHeightMm;
    *m_platte.GetStampOrientationPtr() = record.stampOrientation;
    *m_platte.GetHeightPtr() = record.heightMm;
    UpdateAllViews(nullptr, KX_PlateHint::PlateLayout);
}

void CPlatteDoc::ShowPlateSizeInViews() {
    const int32_t widthUm = m_platte.GetWidthUm();
    const int32_t heightUm = m_platte.GetHeightUm();
    // A copy: a view may leave the document while it rescales.
    const std::vector<platform::CView*> views = GetViews();
    for (platform::CView* view : views) {
        if (auto* scaled = dynamic_cast<KX_PlateScaleView*>(view)) {
            scaled->RecalcScale(widthUm, heightUm);
        }
    }
}

void CPlatteDoc::InsertJob(KX_Job* job) {
    m_jobs.InsertSorted(job);
}

void CPlatteDoc::TakeSharedJobValues(const KX_Job& job) {
    m_process = job.GetProcess();
    m_resIndex = job.GetResIndex();
    m_dataKind = DataKindOf(job);
    m_engraveMode = job.GetEngraveMode();
}

void CPlatteDoc::KeepOutOfEdgeBands(KX_JobRect& area, int32_t engraverType) const {
    if (engraverType != kType2Engraver)
        return;
    if (m_platte.GetGraveDirection() == 1) {
        area.left += kType2EdgeBandUm;
        area.right -= kType2EdgeBandUm;
    } else {
        area.top += kType2EdgeBandUm;
        area.bottom -= kType2EdgeBandUm;
    }
}

int CPlatteDoc::CheckJobForPlatte(KX_Job* job, KX_PlaceOptions options) {
    return KX_JobPlacement(*this).CheckJobForPlatte(job, options);
}

int CPlatteDoc::AddJobToPlatte(KX_Job* job) {
    return KX_JobPlacement(*this).AddJobToPlatte(job);
}

int CPlatteDoc::FindAutoJobPosition(const KX_JobRect& jobRect, KX_COORD& position,
                                    bool secondPass) {
    return KX_JobPlacement(*this).FindAutoJobPosition(jobRect, position, secondPass);
}

int CPlatteDoc::PushOutOfOverlap(KX_JobRect& rect, const KX_Job* ownJob) {
    return KX_JobPlacement(*this).PushOutOfOverlap(rect, ownJob);
}

int CPlatteDoc::CheckCollision(int32_t x, int32_t y) {
    return KX_JobPlacement(*this).CheckCollision(x, y);
}

void CPlatteDoc::DoCopyFile(const std::string& sourceDir, const std::string& targetDir,
                            const std::string& sourceName, const std::string& targetName) {
    KX_PlateJobFiles::CopyFile(sourceDir, targetDir, sourceName, targetName);
}

bool CPlatteDoc::OverlapsUnselectedJob(const KX_JobRect& rect, KX_JobRect& intersection) const {
    int selected = CountSelectedJobs();
    if (GetJobCount() <= selected || selected == 0) {
        return false;
    }
    for (int i = 0; i < m_jobs.GetSize(); ++i) {
        const KX_Job* job = m_jobs.GetAt(i);
        if (job->IsSelected()) {
            continue;
        }
        KX_JobRect jr;
        job->GetRect(jr);
        KX_JobRect meet{std::max(jr.left, rect.left), std::max(jr.top, rect.top),
                        std::min(jr.right, rect.right), std::min(jr.bottom, rect.bottom)};
        if (!meet.IsEmpty()) {
            intersection = meet;
            return true;
        }
    }
    return false;
}

void CPlatteDoc::OnAddJob() {
    if (m_queue == nullptr) {
        return;
    }
    KX_JobArray selected;
    m_queue->GetSelectedJobs(selected);
    try {
        for (int i = 0; i < selected.GetSize(); ++i) {
            if (CheckJobForPlatte(selected.GetAt(i)) == 0) {
                break;
            }
        }
    } catch (const std::exception&) {
        Env().ShowMessage("STRINGS", "S_PlaceDesignFailed", Kind::Ok);
    }
    UpdateAllViews(nullptr, KX_PlateHint::Jobs);
}

void CPlatteDoc::OnAddJobMulti(int copies) {
    if (m_queue == nullptr || !m_queue->HasSelection() || copies < 1) {
        return;
    }
    KX_JobArray selected;
    m_queue->GetSelectedJobs(selected);
    for (int i = 0; i < selected.GetSize(); ++i) {
        KX_Job* job = selected.GetAt(i);
        if (CheckJobForPlatte(job) == 0) {
            break;
        }
        try {
            KX_JobPlacement(*this).AddCopiesToPlatte(job, static_cast<int16_t>(copies - 1));
        } catch (const KX_Exception&) {
            break; // reported where it arose
        }
    }
    UpdateAllViews(nullptr, KX_PlateHint::Jobs);
}

void CPlatteDoc::OnDuplicateJob() {
    if (!IsOneJobSelected()) {
        return;
    }
    try {
        KX_JobPlacement(*this).AddCopiesToPlatte(GetLastSelectedJob(), 1);
    } catch (const KX_Exception&) {
        // reported where it arose
    }
}

void CPlatteDoc::StartIfConnected() {
    bool connected = m_startHooks.isEngraverConnected && m_startHooks.isEngraverConnected();
    if (!connected) {
        connected = WaitForConnection();
    }
    if (connected && m_startHooks.start) {
        m_startHooks.start();
    }
}

bool CPlatteDoc::WaitForConnection() {
    if (!m_startHooks.ensureConnection || !m_startHooks.ensureConnection()) {
        return false;
    }
    platform::BusyWaitMs(kConnectionSettleMs);
    return true;
}

void CPlatteDoc::OnQuickPosition() {
    if (m_queue == nullptr) {
        return;
    }
    KX_Job* job = m_queue->GetQuickPrintJob();
    if (job == nullptr) {
        return;
    }
    bool placed = false;
    if (GetJobCount() > 0) {
        Error("E_QP_OTHER_JOBS", true);
        job->ClearQuickPrint();
    } else {
        placed = CheckJobForPlatte(job) != 0;
        if (!placed) {
            Error("E_QP_POSITIONING_FAILED", true);
        }
    }
    UpdateAllViews(nullptr, KX_PlateHint::Jobs);
    if (placed) {
        StartIfConnected();
    }
}

void CPlatteDoc::OnAutoPlace() {
    if (m_queue == nullptr) {
        return;
    }
    bool startAsked = false;
    while (KX_Job* job = m_queue->GetAutoPositionJob()) {
        if (CheckJobForPlatte(job) == 0) {
            job->ClearAutoPosition();
            continue;
        }
        if (job->IsQuickPrint()) {
            startAsked = true;
        }
        // A job that was placed left the queue, or (quantity) lost its flag; either way the
        // next one comes up.
        if (m_queue->FindJobByFile(job->GetDataFileName()) == job) {
            job->ClearAutoPosition();
        }
    }
    UpdateAllViews(nullptr, KX_PlateHint::Jobs);
    if (startAsked) {
        StartIfConnected();
    }
}

void CPlatteDoc::SetWindowLink(KX_PlateWindowLink* link) {
    m_windowLink = link;
    if (link != nullptr && m_pendingWindowLayout) {
        link->SetWindowLayout(*m_pendingWindowLayout);
        m_pendingWindowLayout.reset();
    }
}

KX_PlateWindowLayout CPlatteDoc::CurrentWindowLayout() const {
    // Without a window the piece is still written, as zeros, so that every reader finds it.
    return m_windowLink != nullptr ? m_windowLink->GetWindowLayout() : KX_PlateWindowLayout{};
}

std::string CPlatteDoc::StoreToBytes() const {
    std::string bytes;
    platform::CArchive ar(bytes, platform::CArchive::store);
    KX_PlatteFile::Write(ar, *this, CurrentWindowLayout());
    ar.Close();
    return bytes;
}

void CPlatteDoc::Serialize(platform::CArchive& ar) {
    if (ar.IsStoring()) {
        KX_PlatteFile::Write(ar, *this, CurrentWindowLayout());
        return;
    }
    KX_PlatteFile file = KX_PlatteFile::Read(ar);
    TakeFile(file);
}

void CPlatteDoc::TakeFile(KX_PlatteFile& file) {
    DeleteContents();
    // The opened plate's height is its own; a flat height kept for the plate before is not.
    m_flatHeightMm.reset();
    m_workpieceMm.reset();
    m_version = file.version;
    if (file.version < 1) {
        m_platte = KX_Platte();
        return;
    }
    m_workingSize = file.workingSize;
    m_zoom = file.zoom;
    m_markRect1 = file.markRect[0];
    m_markRect2 = file.markRect[1];
    m_markRect3 = file.markRect[2];
    m_process = file.process;
    m_resIndex = file.resIndex;
    m_dataKind = file.dataKind;
    m_engraveMode = file.engraveMode;
    m_platte = *file.platte;
    for (std::unique_ptr<KX_Job>& job : file.jobs) {
        m_jobs.Add(job.release());
    }
    file.jobs.clear();
    m_pendingWindowLayout.reset();
    if (m_windowLink != nullptr) {
        m_windowLink->SetWindowLayout(file.window);
    } else {
        m_pendingWindowLayout = file.window;
    }
    const std::string work = Env().GetWorkPath();
    for (int i = 0; i < m_jobs.GetSize(); ++i) {
        KX_Job* job = m_jobs.GetAt(i);
        if (file.version < KX_PlatteFile::kVersion) {
            // Older files keep the shared job values only in the jobs: the last one's stand.
            TakeSharedJobValues(*job);
        }
        const std::string& name = job->GetDataFileName();
        KX_PlateJobFiles::FetchFromArchive(name);
        try {
            // A file missing from the archive may still lie in the work folder: the program
            // that had the plate open last ended without putting it back (a crash, a kill).
            if (!job->IsActive())
                job->AttachDataFile(work, name, job->GetAttachedDataOffset());
            job->LoadData(work);
            job->SetKeep(true);
            // The plate file keeps only that a job is for the rotary fixture; the diameter of
            // its workpiece is in its own file.
            KX_Werkstueck& workpiece = job->GetWerkstueck();
            if (workpiece.GetUseRotary())
                if (const auto diameter = KX_JobLoader::ReadRotaryDiameter(work, name))
                    workpiece.SetRotaryValue(*diameter);
        } catch (const std::exception&) {
            job->SetActive(false);
            KX_PlateJobFiles::ReturnToArchive(name);
        }
    }
    m_markers.Assign(std::move(file.markers));
    // The file keeps the fixture only in the plate's stamps, height and jobs: read once here.
    m_workpieceMm = WorkpieceOfOpenedPlate();
}

void CPlatteDoc::ArchiveJobFiles() {
    KX_PlateJobFiles::ArchiveKeptFiles(m_jobs);
}

void CPlatteDoc::DeleteWorkFiles() {
    KX_PlateJobFiles::DeleteUnkeptWorkFiles(m_jobs);
}

void CPlatteDoc::OnCloseDocument() {
    ArchiveJobFiles();
    DeleteWorkFiles();
    if (m_closeHook)
        m_closeHook(*this);
    DeleteContents();
}

void CPlatteDoc::OnOpenDocument(const std::string& path) {
    std::string bytes;
    const platform::FileRead read = platform::ReadWholeFile(path, bytes);
    if (read == platform::FileRead::NotRegular) {
        const std::string what = platform::DescribeNonRegular(path);
        throw KX_Exception(kx_code::kPlateFileUnreadable, "E_PLATE_FILE_OPEN",
                           path + " " + (what.empty() ? "is no regular file" : what));
    }
    if (read != platform::FileRead::Ok) {
        throw KX_Exception(kx_code::kPlateFileUnreadable, "E_PLATE_FILE_OPEN",
                           path + ": " + std::strerror(errno));
    }
    KX_PlatteFile file;
    try {
        platform::CArchive ar{std::string_view(bytes)};
        file = KX_PlatteFile::Read(ar);
    } catch (const KX_Exception& e) {
        throw KX_Exception(kx_code::kPlateFileDamaged, "E_PLATE_FILE_DAMAGED",
                           path + ": " + e.GetKey());
    } catch (const platform::ArchiveException& e) {
        throw KX_Exception(kx_code::kPlateFileDamaged, "E_PLATE_FILE_DAMAGED",
                           path + ": " + e.what());
    }
    TakeFile(file);
    InitDefaults();
    m_pathName = path;
    SetModifiedFlag(false);
    // A newer version's file reads as far as this version knows it; what it added is not kept.
    if (file.version > KX_PlatteFile::kVersion) {
        Env().ShowText(QLLangIniFill(
            TheLangIni().GetText("WARNINGS", "W_PLATE_FILE_NEWER"),
            {path, std::to_string(file.version), std::to_string(KX_PlatteFile::kVersion)}));
    }
}

void CPlatteDoc::OnSaveDocument(const std::string& path) {
    const std::string bytes = StoreToBytes();
    if (!platform::WriteFileAtomically(path, bytes)) {
        throw KX_Exception(kx_code::kPlateFileNotSaved, "E_PLATE_FILE_SAVE",
                           path + ": " + std::strerror(errno));
    }
    // Only a plate that is safely on disk may keep its jobs' files for a later open.
    for (int i = 0; i < m_jobs.GetSize(); ++i) {
        m_jobs.GetAt(i)->SetKeep(true);
    }
    m_pathName = path;
    SetModifiedFlag(false);
}

bool CPlatteDoc::WritePlateCopy(const std::string& path) const {
    return platform::WriteFileAtomically(path, StoreToBytes());
}

bool CPlatteDoc::RefreshPlateMaterial() {
    bool reloaded = false;
    if (m_platte.HasMaterialName()) {
        if (const ZD_Material* material =
                Env().FindMaterial(m_platte.GetMaterial().GetName().str())) {
            m_platte.SetMaterial(*material);
            reloaded = true;
        }
    }
    UpdateAllViews(nullptr, KX_PlateHint::Jobs);
    return reloaded;
}

void CPlatteDoc::OnMaterialChosen(const std::string& name) {
    if (name.empty())
        return;
    if (name == m_platte.GetMaterial().GetName().str()) {
        RefreshPlateMaterial();
        return;
    }
    if (const ZD_Material* material = Env().FindMaterial(name)) {
        m_platte.SetMaterial(*material);
        UpdateAllViews(nullptr, KX_PlateHint::Jobs);
    }
}

KX_PlateSetupValues CPlatteDoc::GetPlateSetup() const {
    KX_PlateSetupValues values;
    values.height = m_platte.GetHeight();
    values.width = m_platte.GetWidth();
    values.orientation = m_platte.GetOrientation();
    values.graveDirection = m_platte.GetGraveDirection();
    values.stampOrientation = m_platte.GetStampOrientation();
    values.use2Plates = m_platte.IsUse2Plates() ? 1 : 0;
    values.material = m_platte.GetMaterial().GetName().str();
    return values;
}

void CPlatteDoc::ApplyPlateSetup(const KX_PlateSetupValues& values) {
    // Stamps no longer turned: the operator took the plate off the fixture, and it is as high
    // as it was before (unless a height was typed). Turning a flat plate's stamps does not put it
    // on the fixture: only a job or the Rotary page does.
    const bool leavesFixture = IsRotaryPlate() && values.stampOrientation == 0;
    if (leavesFixture) {
        if (values.heightChanged || !m_flatHeightMm)
            *m_platte.GetHeightPtr() = values.height;
        else
            *m_platte.GetHeightPtr() = *m_flatHeightMm;
        m_workpieceMm.reset();
        m_flatHeightMm.reset();
    }
    // On the fixture an untouched height is the circumference itself, not as the edit rounded it.
    if (!leavesFixture && (!IsRotaryPlate() || values.heightChanged))
        *m_platte.GetHeightPtr() = values.height;
    // Only a height the operator gave replaces the one the plate gets back off the fixture, and
    // no more of it than the engraver's usable height (the fixture takes a higher plate).
    if (m_flatHeightMm && values.heightChanged)
        m_flatHeightMm = std::min(values.height, static_cast<float>(Env().GetUsableHeight()));
    *m_platte.GetWidthPtr() = values.width;
    *m_platte.GetOrientationPtr() = values.orientation != 0 ? 1 : 0;
    *m_platte.GetGraveDirectionPtr() = values.graveDirection != 0 ? 1 : 0;
    *m_platte.GetStampOrientationPtr() = values.stampOrientation != 0 ? 1 : 0;
    *m_platte.GetUse2PlatesPtr() = values.use2Plates;
    // Off the fixture the plate is flat: no larger than the engraver takes (the fixture took a
    // higher one, and a plate opened again has no flat height to go back to).
    if (leavesFixture)
        CutToUsableSize();
    *m_platte.GetPlateRectPtr() = KX_JobRect{0, 0, m_platte.GetWidthUm(), m_platte.GetHeightUm()};
    // No material chosen leaves the plate's as it is. The name is looked up now: the catalogue
    // may have read its materials again while the dialog was open.
    if (!values.material.empty() && values.material != m_platte.GetMaterial().GetName().str()) {
        if (const ZD_Material* material = Env().FindMaterial(values.material)) {
            m_platte.SetMaterial(*material);
        } else {
            Env().ReportUndefinedMaterial(values.material);
        }
    }
    SetModifiedFlag(true);
    // Its views show it as a flat plate is shown.
    if (leavesFixture)
        UpdateAllViews(nullptr, KX_PlateHint::PlateLayout);
}
