#include "jobs/CPlatteDoc.h"

#include "foundation/KX_Exception.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobEnvironment.h"
#include "jobs/KX_JobLoader.h"
#include "jobs/KX_JobQueue.h"
#include "jobs/KX_PlateScaleView.h"
#include "jobs/KX_PlatteFile.h"
#include "platform/Archive.h"
#include "platform/AtomicFile.h"
#include "platform/FileMove.h"
#include "platform/MonotonicClock.h"
#include "platform/Region.h"
#include "platform/WholeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

IMPLEMENT_DYNAMIC(CPlatteDoc, platform::CDocument)

namespace {

using Kind = KX_JobEnvironment::MessageKind;

// The circumference factor of the rotary fixture.
constexpr float kRotaryPi = 3.1415f;

const KX_JobEnvironment& Env() {
    return KX_JobEnvironment::Current();
}

void Error(const char* key, bool toFront) {
    if (toFront) {
        Env().BringMainWindowToFront();
    }
    Env().ShowMessage("ERRORS", key, Kind::Ok);
}

platform::RegionRect Divided(const KX_JobRect& r, int32_t d) {
    return {r.left / d, r.top / d, r.right / d, r.bottom / d};
}

bool Inside(const platform::RegionRect& inner, const platform::RegionRect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The wait cursor for the life of the object, also when an exception leaves.
class WaitCursor {
public:
    WaitCursor() { Env().SetWaitCursor(true); }
    ~WaitCursor() { Env().SetWaitCursor(false); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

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

CPlatteDoc::RotaryState CPlatteDoc::SwitchRotaryOn(const KX_Job& job) {
    RotaryState state;
    const KX_JobEnvironment& env = Env();
    if (!env.CanUseRotaryFixture() || !job.GetWerkstueck().GetUseRotary()) {
        return state;
    }
    state.switched = true;
    state.useRotary = env.GetUseRotaryFixture();
    state.diameter = env.GetRotaryDiameter();
    state.stampOrientation = m_platte.GetStampOrientation();
    state.height = m_platte.GetHeight();
    float diameter = job.GetWerkstueck().GetRotaryValue();
    env.SetRotaryDiameter(diameter);
    env.SetUseRotaryFixture(1);
    SetRotaryPlate(diameter * kRotaryPi);
    return state;
}

void CPlatteDoc::SetRotaryPlate(float heightMm) {
    *m_platte.GetStampOrientationPtr() = 1;
    *m_platte.GetHeightPtr() = heightMm;
    ShowPlateSizeInViews();
}

void CPlatteDoc::ShowPlateSizeInViews() {
    const auto widthUm = static_cast<int32_t>(m_platte.GetWidth() * 1000);
    const auto heightUm = static_cast<int32_t>(m_platte.GetHeight() * 1000);
    // A copy: a view may leave the document while it rescales.
    const std::vector<platform::CView*> views = GetViews();
    for (platform::CView* view : views) {
        if (auto* scaled = dynamic_cast<KX_PlateScaleView*>(view)) {
            scaled->RecalcScale(widthUm, heightUm);
        }
    }
}

void CPlatteDoc::UndoRotary(const RotaryState& state) {
    if (!state.switched) {
        return;
    }
    Env().SetRotaryDiameter(state.diameter);
    Env().SetUseRotaryFixture(state.useRotary);
    *m_platte.GetStampOrientationPtr() = state.stampOrientation;
    *m_platte.GetHeightPtr() = state.height;
    // A plate that was already on the fixture keeps its own size; any other the usable one.
    if (state.useRotary != 0) {
        ShowPlateSizeInViews();
    } else {
        UpdateAllViews(nullptr, KX_PlateHint::PlateLayout);
    }
}

int CPlatteDoc::CheckJobForPlatte(KX_Job* job, int copies, int reserved, int noMaterialQuestion) {
    if (job == nullptr) {
        return 0;
    }
    WaitCursor wait;
    try {
        const std::string spool = Env().GetSpoolPath();
        KX_JobLoader loader(spool, job->GetDataFileName());
        if (!KX_IsBareFileName(job->GetDataFileName()) || !loader.ParseHeader()) {
            return 0;
        }
        job->AttachDataFile(spool, job->GetDataFileName(),
                            static_cast<int32_t>(loader.GetBlobOffset()), loader.GetBlobLength());
        job->InitGeometry();

        if (job->GetQuantity() > 1) {
            AddJobToPlatte(job);
            return 1;
        }

        if (GetJobCount() == 0) {
            const KX_Werkstueck& ws = job->GetWerkstueck();
            if (job->GetProcess() == Layer) {
                Env().SetLayerCount(ws.GetLayerCount());
                Env().SetZProgress(ws.GetLayerStep());
            }
            RotaryState rotary = SwitchRotaryOn(*job);
            if (job->IsQuickPrint() || job->IsAutoPosition()) {
                m_platte.SetMaterial(job->GetMaterial());
            } else {
                m_platte.SetMaterialByName(job->GetMaterial().GetName().str());
            }
            int result = 0;
            try {
                result = AddJobToPlatte(job, copies, reserved);
            } catch (...) {
                if (GetJobCount() == 0) {
                    UndoRotary(rotary);
                }
                throw;
            }
            if (result == 0) {
                UndoRotary(rotary);
                return 0;
            }
            if (m_queue != nullptr) {
                m_queue->SetFilterFromJob(job);
            }
            m_process = job->GetProcess();
            m_resIndex = job->GetResIndex();
            m_dataKind = DataKindOf(*job);
            m_engraveMode = job->GetEngraveMode();
            return result;
        }

        if (job->IsQuickPrint() && !job->IsAutoPosition()) {
            Error("E_QP_OTHER_JOBS", true);
            job->ClearQuickPrint();
            return 0;
        }
        if (!JobFitsPlate(*job)) {
            Error("E_DIFFERENT_PROCESS", false);
            return 0;
        }
        if (noMaterialQuestion != 0 ||
            m_platte.GetMaterial().GetName().str() == job->GetMaterial().GetName().str()) {
            return AddJobToPlatte(job, copies, 0);
        }
        if (!Env().ShowMessage("WARNINGS", "W_OTHER_MATERIAL", Kind::YesNo)) {
            return 0;
        }
        return AddJobToPlatte(job, copies, 0);
    } catch (const KX_Exception&) {
        return 0;
    } catch (const std::exception&) {
        return 0;
    }
}

int CPlatteDoc::AddJobToPlatte(KX_Job* job, int copies, int reserved) {
    (void)copies;
    (void)reserved;
    if (job == nullptr) {
        throw KX_Exception(kx_code::kNullJob, "AddJobToPlatte: job is NULL");
    }
    job->SetRotated(m_platte.GetStampOrientation() != 0);
    job->SetBorderFromSettings();
    KX_JobRect rect;
    job->GetRect(rect);

    if (job->IsQuickPrint()) {
        int32_t usableWidth = Env().GetUsableWidthUm();
        int32_t usableHeight = Env().GetUsableHeightUm();
        if (usableWidth <= rect.Width() || usableHeight <= rect.Height()) {
            job->ClearQuickPrint();
            Error("E_QP_POSITIONING_FAILED", true);
            return 0;
        }
    }
    KX_COORD position;
    if (FindAutoJobPosition(rect, position, false) == 0) {
        Error("E_PLATTE_FULL", true);
        return 0;
    }

    // The data file moves to the work folder; a job whose file cannot move stays queued.
    const std::string spool = Env().GetSpoolPath();
    const std::string work = Env().GetWorkPath();
    const std::string& name = job->GetDataFileName();
    if (spool != work && !platform::MoveFileNoReplace(spool + name, work + name)) {
        const int error = errno;
        Env().BringMainWindowToFront();
        Env().ReportJobFileMoveFailure(work, error);
        return 0;
    }
    job->SetPosition(position);
    if (m_queue != nullptr) {
        m_queue->RemoveJob(job);
    }

    m_jobs.InsertSorted(job);
    try {
        job->SetBorderFromSettings();
        job->LoadData(work);
        if (!HasPlateMaterial()) {
            m_platte.SetMaterialByName(job->GetMaterial().GetName().str());
        }
    } catch (const KX_Exception& e) {
        e.ReportError();
        SetModifiedFlag();
        throw;
    }
    SetModifiedFlag();
    return 1;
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

int CPlatteDoc::FindAutoJobPosition(const KX_JobRect& jobRect, KX_COORD& position,
                                    bool secondPass) {
    if (!HasActiveView()) {
        return 0;
    }
    KX_JobRect area;
    if (!secondPass) {
        m_platte.GetAreaRect(area, KX_Platte::FirstPlate);
    } else if (m_platte.IsUse2Plates()) {
        m_platte.GetAreaRect(area, KX_Platte::SecondPlate);
    } else {
        return 0;
    }
    KeepOutOfEdgeBands(area, Env().GetEngraverTypeNumber());

    // The divisor keeps region coordinates below the 16-bit limit.
    int64_t plateW = m_platte.GetWidthUm();
    int64_t plateH = m_platte.GetHeightUm();
    int64_t usableW = Env().GetUsableWidthUm();
    int64_t usableH = Env().GetUsableHeightUm();
    int64_t side =
        usableW + usableH > plateW + plateH ? std::max(usableW, usableH) : std::max(plateW, plateH);
    int32_t d = static_cast<int32_t>(side / kRegionLimit + 1);
    if (d < 1) {
        d = 1;
    }

    const platform::RegionRect dividedArea = Divided(area, d);
    platform::Region free(dividedArea);
    platform::Region filled;
    for (int i = 0; i < m_jobs.GetSize(); ++i) {
        KX_JobRect r;
        m_jobs.GetAt(i)->GetRect(r);
        if (r.left != 0) {
            r.left -= d;
        }
        if (r.top != 0) {
            r.top -= d;
        }
        r.right += d;
        r.bottom += d;
        platform::RegionRect divided = Divided(r, d);
        if (free.RectInRegion(divided)) {
            platform::RegionKind kind =
                filled.Combine(filled, platform::Region(divided), platform::RGN_OR);
            if (kind != platform::SIMPLEREGION && kind != platform::COMPLEXREGION) {
                Env().ShowText("Internal Warning: \n CPlatteDoc::FindAutoJobPosition\n "
                               "rgnFilledSpace = Error || Nullregion ");
            }
        }
    }
    platform::RegionKind kind = free.Combine(free, filled, platform::RGN_DIFF);
    bool found = false;
    if (kind == platform::SIMPLEREGION || kind == platform::COMPLEXREGION) {
        const platform::RegionRect job = Divided(jobRect, d);
        const int32_t jw = job.Width();
        const int32_t jh = job.Height();
        for (const platform::RegionRect& r : free.GetRects()) {
            if (jw > r.Width() && jh > r.Height()) {
                continue;
            }
            platform::RegionRect candidate{r.left, r.top, r.left + jw, r.top + jh};
            if (Inside(candidate, r) ||
                (!filled.RectInRegion(candidate) && Inside(candidate, dividedArea))) {
                position = KX_COORD(r.left * d, r.top * d);
                found = true;
                break;
            }
        }
    }
    if (found) {
        return 1;
    }
    return secondPass ? 0 : FindAutoJobPosition(jobRect, position, true);
}

int CPlatteDoc::PushOutOfOverlap(KX_JobRect& rect, const KX_Job* ownJob, const void* context) {
    (void)context;
    bool moved = false;
    for (int i = 0; i < m_jobs.GetSize(); ++i) {
        const KX_Job* job = m_jobs.GetAt(i);
        if (job == ownJob) {
            continue;
        }
        KX_JobRect jr;
        job->GetRect(jr);
        int32_t a = jr.right - rect.left;
        int32_t b = rect.right - jr.left;
        int32_t c = jr.bottom - rect.top;
        int32_t e = rect.bottom - jr.top;
        if (a <= 0 || b <= 0 || c <= 0 || e <= 0) {
            continue;
        }
        if (std::min(a, b) < std::min(c, e)) {
            int32_t dx = a >= b ? -(std::min(b, rect.left) + 1) : a + 1;
            rect.left += dx;
            rect.right += dx;
        } else {
            int32_t dy = c >= e ? -(std::min(e, rect.top) + 1) : c + 1;
            rect.top += dy;
            rect.bottom += dy;
        }
        moved = true;
    }

    // The plate as its derived size gives it (the rectangle is already turned).
    KX_JobRect area{0, 0, m_platte.GetWidthUm(), m_platte.GetHeightUm()};
    KeepOutOfEdgeBands(area, Env().GetEngraverTypeNumber());
    auto shiftX = [&rect](int32_t dx) {
        rect.left += dx;
        rect.right += dx;
    };
    auto shiftY = [&rect](int32_t dy) {
        rect.top += dy;
        rect.bottom += dy;
    };
    if (rect.left < area.left) {
        shiftX(area.left - rect.left);
        moved = true;
    }
    if (rect.right > area.right) {
        shiftX(area.right - rect.right);
        moved = true;
    }
    if (rect.top < area.top) {
        shiftY(area.top - rect.top);
        moved = true;
    }
    if (rect.bottom > area.bottom) {
        shiftY(area.bottom - rect.bottom);
        moved = true;
    }
    return moved ? 1 : 0;
}

int CPlatteDoc::CheckCollision(int32_t x, int32_t y) {
    KX_Job* job = GetLastSelectedJob();
    if (job == nullptr) {
        return 0;
    }
    KX_JobRect current;
    job->GetRect(current);
    KX_JobRect proposed{x, y, x + current.Width(), y + current.Height()};
    if (PushOutOfOverlap(proposed, job) != 0) {
        Env().ShowMessage("WARNINGS", "W_COLLISSION", Kind::Ok);
        return 0;
    }
    UpdateAllViews(nullptr, KX_PlateHint::Job, job);
    job->SetPosition(KX_COORD(x, y));
    UpdateAllViews(nullptr, KX_PlateHint::Job, job);
    SetModifiedFlag();
    return 1;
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

void CPlatteDoc::DoCopyFile(const std::string& sourceDir, const std::string& targetDir,
                            const std::string& sourceName, const std::string& targetName) {
    if (!KX_IsBareFileName(sourceName) || !KX_IsBareFileName(targetName) ||
        !platform::CopyFileNoReplace(sourceDir + sourceName, targetDir + targetName)) {
        throw KX_Exception(kx_code::kCopyFailed, "CPlatteDoc::DoCopyFile failed");
    }
}

std::string CPlatteDoc::MakeCopyName(const std::string& dataFileName,
                                     const std::string& directory) const {
    const uint32_t t = static_cast<uint32_t>(platform::MonotonicMs());
    int k = 1;
    for (;;) {
        char prefix[48];
        std::snprintf(prefix, sizeof prefix, "%d-%u-", k, t);
        std::string name = prefix + dataFileName;
        int same = 0;
        for (int i = 0; i < m_jobs.GetSize(); ++i) {
            if (m_jobs.GetAt(i)->GetDataFileName() == name) {
                ++same;
            }
        }
        if (same == 0 && FileExists(directory + name)) {
            same = 1;
        }
        if (same == 0) {
            return name;
        }
        k += same;
    }
}

void CPlatteDoc::AddJobToPlatte(KX_Job* job, int16_t extraCopies) {
    if (job == nullptr) {
        throw KX_Exception(kx_code::kNullJob, "AddJobToPlatte: job is NULL");
    }
    KX_JobRect rect;
    job->GetRect(rect);
    WaitCursor wait;
    bool toldQuickPrint = false;
    bool toldFull = false;
    try {
        for (int copy = 1; copy <= extraCopies; ++copy) {
            if (job->IsQuickPrint() && (Env().GetUsableWidthUm() <= rect.Width() ||
                                        Env().GetUsableHeightUm() <= rect.Height())) {
                job->ClearQuickPrint();
                if (!toldQuickPrint) {
                    Error("E_QP_POSITIONING_FAILED", true);
                    toldQuickPrint = true;
                }
            }
            KX_COORD position;
            if (FindAutoJobPosition(rect, position, false) == 0) {
                if (!toldFull) {
                    Error("E_PLATTE_FULL", false);
                    toldFull = true;
                }
                continue;
            }
            const std::string spool = Env().GetSpoolPath();
            std::string name = MakeCopyName(job->GetDataFileName(), spool);
            DoCopyFile(Env().GetWorkPath(), spool, job->GetDataFileName(), name);
            if (m_queue != nullptr) {
                m_queue->LoadAndPlace(name, this);
            }
            UpdateAllViews(nullptr, KX_PlateHint::Jobs);
            SetModifiedFlag();
        }
    } catch (const KX_Exception& e) {
        e.ReportError();
        throw;
    }
}

void CPlatteDoc::AddJobToPlatte(KX_Job* job) {
    if (job == nullptr) {
        throw KX_Exception(kx_code::kNullJob, "AddJobToPlatte: job is NULL");
    }
    KX_JobRect rect;
    job->GetRect(rect);
    job->ClearAutoPosition();
    WaitCursor wait;
    const std::string spool = Env().GetSpoolPath();
    int placed = 1;
    try {
        while (job->GetQuantity() > 1 && placed == 1) {
            KX_COORD position;
            placed = FindAutoJobPosition(rect, position, false);
            if (placed == 0) {
                Error("E_PLATTE_FULL", false);
                break;
            }
            std::string name = MakeCopyName(job->GetDataFileName(), spool);
            DoCopyFile(spool, spool, job->GetDataFileName(), name);
            placed = m_queue != nullptr && m_queue->LoadWithoutQuantityAndPlace(name, this) ? 1 : 0;
            UpdateAllViews(nullptr, KX_PlateHint::Jobs);
            job->DecrementQuantity();
            SetModifiedFlag();
        }
    } catch (const KX_Exception& e) {
        job->WriteQuantity(spool);
        e.ReportError();
        throw;
    }
    job->WriteQuantity(spool);
    if (placed == 1) {
        CheckJobForPlatte(job, 1, 0, 0);
    }
}

void CPlatteDoc::OnAddJob() {
    if (m_queue == nullptr) {
        return;
    }
    KX_JobArray selected;
    m_queue->GetSelectedJobs(selected);
    try {
        for (int i = 0; i < selected.GetSize(); ++i) {
            if (CheckJobForPlatte(selected.GetAt(i), 1, 0, 0) == 0) {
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
        if (CheckJobForPlatte(job, 1, 0, 0) == 0) {
            break;
        }
        try {
            AddJobToPlatte(job, static_cast<int16_t>(copies - 1));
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
        AddJobToPlatte(GetLastSelectedJob(), static_cast<int16_t>(1));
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
        placed = CheckJobForPlatte(job, 1, 0, 0) != 0;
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
        if (CheckJobForPlatte(job, 1, 0, 0) == 0) {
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
    const std::string archive = Env().GetArchivePath();
    const std::string work = Env().GetWorkPath();
    for (int i = 0; i < m_jobs.GetSize(); ++i) {
        KX_Job* job = m_jobs.GetAt(i);
        if (file.version < KX_PlatteFile::kVersion) {
            // Older files keep the shared job values only in the jobs: the last one's stand.
            m_process = job->GetProcess();
            m_resIndex = job->GetResIndex();
            m_dataKind = DataKindOf(*job);
            m_engraveMode = job->GetEngraveMode();
        }
        const std::string& name = job->GetDataFileName();
        // A file already in the work folder, or gone, is not worth a message.
        platform::MoveFileNoReplace(archive + name, work + name);
        try {
            // A file missing from the archive may still lie in the work folder: the program
            // that had the plate open last ended without putting it back (a crash, a kill).
            if (!job->IsActive())
                job->AttachDataFile(work, name, job->GetAttachedDataOffset());
            job->LoadData(work);
            job->SetKeep(true);
        } catch (const std::exception&) {
            job->SetActive(false);
            platform::MoveFileNoReplace(work + name, archive + name);
        }
    }
    m_markers.Assign(std::move(file.markers));
}

void CPlatteDoc::ArchiveJobFiles() {
    const std::string archive = Env().GetArchivePath();
    const std::string work = Env().GetWorkPath();
    for (int i = 0; i < m_jobs.GetSize(); ++i) {
        const KX_Job* job = m_jobs.GetAt(i);
        const std::string& name = job->GetDataFileName();
        if (job->IsKeep() && KX_IsBareFileName(name)) {
            platform::MoveFileNoReplace(work + name, archive + name);
        }
    }
}

void CPlatteDoc::DeleteWorkFiles() {
    const std::string work = Env().GetWorkPath();
    for (int i = 0; i < m_jobs.GetSize(); ++i) {
        KX_Job* job = m_jobs.GetAt(i);
        if (job->IsKeep() || !job->IsActive())
            continue;
        // Without a work folder there is no work copy to delete.
        const std::string& name = job->GetDataFileName();
        if (!work.empty() && KX_IsBareFileName(name))
            std::remove((work + name).c_str());
        job->SetActive(false);
    }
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
    if (platform::ReadWholeFile(path, bytes) != platform::FileRead::Ok) {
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
    values.material = &m_platte.GetMaterial();
    return values;
}

void CPlatteDoc::ApplyPlateSetup(const KX_PlateSetupValues& values) {
    *m_platte.GetHeightPtr() = values.height;
    *m_platte.GetWidthPtr() = values.width;
    *m_platte.GetOrientationPtr() = values.orientation != 0 ? 1 : 0;
    *m_platte.GetGraveDirectionPtr() = values.graveDirection != 0 ? 1 : 0;
    *m_platte.GetStampOrientationPtr() = values.stampOrientation != 0 ? 1 : 0;
    *m_platte.GetUse2PlatesPtr() = values.use2Plates;
    *m_platte.GetPlateRectPtr() = KX_JobRect{0, 0, m_platte.GetWidthUm(), m_platte.GetHeightUm()};
    // No material chosen leaves the plate's as it is.
    if (values.material != nullptr && values.material != &m_platte.GetMaterial() &&
        values.material->GetName().str() != m_platte.GetMaterial().GetName().str()) {
        m_platte.SetMaterial(*values.material);
    }
    SetModifiedFlag(true);
}
