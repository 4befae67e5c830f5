/*
 * Keeps the jobs waiting in the spool folder, plus a sorted and filtered list of display lines
 * with a selection. ScanSpoolDirectory marks every job missing, loads spool files that stayed
 * unchanged since the last scan, and remembers damaged files so each state is reported once. It
 * then deletes jobs whose files are gone. m_jobs owns the queued KX_Job objects, and m_lines
 * points into them, so removals rebuild the lines. The copy and placement helpers make new spool
 * files and pass loaded jobs to the plate document. m_current and m_anchor are indices into
 * m_lines.
 */
#include "jobs/KX_JobQueue.h"

#include "foundation/KX_Exception.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobEnvironment.h"
#include "jobs/KX_JobLoader.h"
#include "platform/FileMove.h"
#include "platform/MonotonicClock.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const KX_JobEnvironment& Env() {
    return KX_JobEnvironment::Current();
}

// "*.tsf" without letter case: the driver and users name spool files in either case.
bool IsSpoolFileName(const char* name) {
    // The length must exceed 4, so a name that is only ".tsf" does not count.
    size_t n = std::strlen(name);
    return n > 4 && strcasecmp(name + n - 4, ".tsf") == 0;
}

// The queue lists jobs without letter case, so that a name's case does not move it away from
// its neighbours.
bool LineBefore(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

bool Exists(const std::string& path) {
    struct stat st {};
    // lstat does not follow a link, so a link reports on itself.
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

// Only jobs still in m_jobs are deleted; jobs taken out by RemoveJob belong elsewhere.
KX_JobQueue::~KX_JobQueue() {
    for (int i = 0; i < m_jobs.GetSize(); ++i) {
        delete m_jobs.GetAt(i);
    }
}

void KX_JobQueue::Changed() {
    if (onListChanged) {
        onListChanged();
    }
}

void KX_JobQueue::ReportFailure(const std::string& fileName, const std::string& reason) {
    FileState state;
    if (m_loading != nullptr) {
        // A writer may pause between two parts of a file for longer than a scan: only a file
        // that has been quiet for a while counts as damaged. Until then it is retried silently.
        if (platform::MonotonicMs() - m_loading->quietSinceMs < kDamagedAfterQuietMs) {
            return;
        }
        // During a scan the state comes from the stat that the scan just made.
        state = m_loading->state;
    } else {
        // Outside a scan the file is checked now; if that fails, the state stays default.
        struct stat st {};
        if (::lstat((Env().GetSpoolPath() + fileName).c_str(), &st) == 0) {
            state = {st.st_size,
                     static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
        }
    }
    auto it = m_failed.find(fileName);
    // The same name with the same size and time was already reported.
    if (it != m_failed.end() && it->second == state) {
        return;
    }
    m_failed[fileName] = state;
    Env().ReportSpoolFailure(fileName, reason);
}

int KX_JobQueue::ScanSpoolDirectory(bool reloadMaterials) {
    m_jobs.MarkAllMissing();
    const std::string spool = Env().GetSpoolPath();
    int added = 0;
    const uint64_t now = platform::MonotonicMs();
    std::map<std::string, SeenFile> seen;
    // An empty spool path reads the current folder.
    if (DIR* dir = ::opendir(spool.empty() ? "." : spool.c_str())) {
        std::vector<std::string> names;
        while (dirent* entry = ::readdir(dir)) {
            if (IsSpoolFileName(entry->d_name)) {
                names.emplace_back(entry->d_name);
            }
        }
        ::closedir(dir);
        // Names are sorted, so files load in byte order of their names.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            // lstat: an entry that is a link is not the driver's file but points elsewhere; it
            // is skipped like any other entry that is no regular file.
            struct stat st {};
            if (::lstat((spool + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
                st.st_size <= 0) {
                continue;
            }
            const FileState state{st.st_size, static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                                                  st.st_mtim.tv_nsec};
            auto last = m_seen.find(name);
            const bool unchanged = last != m_seen.end() && last->second.state == state;
            SeenFile& file = seen[name];
            // quietSinceMs keeps the time the file was first seen in its present size and time;
            // any change restarts it at now.
            file = {state, unchanged ? last->second.quietSinceMs : now};
            // A file whose job is already queued only clears its missing mark and is not read
            // again.
            if (KX_Job* queued = FindJobByFile(name)) {
                queued->ClearMissing();
                continue;
            }
            // A file the driver may still be writing: wait for a scan that sees it unchanged.
            if (!unchanged) {
                // A new file is read no sooner than the second scan that finds it with the same
                // size and time.
                continue;
            }
            // A damaged file that was told is not read again until it changes: a file of
            // gigabytes would cost every scan its reading.
            if (auto failed = m_failed.find(name);
                failed != m_failed.end() && failed->second == state) {
                continue;
            }
            // m_loading lets ReportFailure use this scan's state and quiet time; it is reset after
            // the call.
            m_loading = &file;
            if (LoadSpoolFile(name, reloadMaterials) == 1) {
                // Materials are reloaded at most once per scan, for the first file that loads.
                reloadMaterials = false;
                added = 1;
            }
            m_loading = nullptr;
        }
    }
    // Files not seen in this scan drop out of m_seen, and their failure entries with them, so a
    // returning file counts as new.
    m_seen = std::move(seen);
    for (auto it = m_failed.begin(); it != m_failed.end();) {
        it = m_seen.count(it->first) == 0 ? m_failed.erase(it) : std::next(it);
    }

    bool removed = false;
    // Walking backwards keeps the lower indices valid after RemoveAt.
    for (int i = m_jobs.GetSize() - 1; i >= 0; --i) {
        KX_Job* job = m_jobs.GetAt(i);
        if (job->IsMissing()) {
            m_jobs.RemoveAt(i);
            delete job;
            removed = true;
        }
    }
    if (removed) {
        RefillList();
    }
    return added;
}

std::unique_ptr<KX_Job> KX_JobQueue::ReadSpoolFile(const std::string& fileName,
                                                   std::string& reason) const {
    const std::string spool = Env().GetSpoolPath();
    auto job = std::make_unique<KX_Job>();
    reason.clear();
    try {
        KX_JobLoader loader(spool, fileName);
        if (loader.ApplyToJob(*job)) {
            job->AttachDataFile(spool, fileName, static_cast<int32_t>(loader.GetBlobOffset()),
                                loader.GetBlobLength());
            return job;
        }
        // Shifting by 20 turns bytes into megabytes, e.g. 16777216 >> 20 = 16.
        reason = loader.GetParseStatus() == KX_ParseStatus::TooLongRecord
                     ? "damaged: it holds a record, or text between two, longer than " +
                           std::to_string(KX_TaggedFile::MaxRecordBytes >> 20) + " MB"
                     : "not a readable job file";
    } catch (const KX_Exception& e) {
        reason = e.GetMessageText();
    } catch (const std::exception& e) {
        reason = e.what();
    }
    // A null result always comes with a non-empty reason.
    if (reason.empty()) {
        reason = "not a readable job file";
    }
    return nullptr;
}

int KX_JobQueue::LoadSpoolFile(const std::string& fileName, bool reloadMaterials) {
    if (fileName.empty()) {
        return 0;
    }
    if (KX_Job* queued = FindJobByFile(fileName)) {
        queued->ClearMissing();
        return 0;
    }
    std::string reason;
    std::unique_ptr<KX_Job> job = ReadSpoolFile(fileName, reason);
    if (job && reloadMaterials) {
        // The job may name a material that another program has just added: read the materials
        // again and the job with them. Only for a file that loads: a damaged one, retried at
        // every scan, must not read the materials again each time.
        Env().ReloadMaterials();
        job = ReadSpoolFile(fileName, reason);
    }
    if (!job) {
        ReportFailure(fileName, reason);
        return 0;
    }
    // Forgetting an earlier failure means a later damage of this file is reported again.
    m_failed.erase(fileName);
    // m_jobs owns the job from here on.
    KX_Job* added = job.release();
    m_jobs.Add(added);
    AddListLine(added);
    Changed();
    return 1;
}

KX_Job* KX_JobQueue::FindJobByFile(const std::string& fileName) const {
    for (int i = 0; i < m_jobs.GetSize(); ++i) {
        if (m_jobs.GetAt(i)->GetDataFileName() == fileName) {
            return m_jobs.GetAt(i);
        }
    }
    return nullptr;
}

void KX_JobQueue::AddJob(KX_Job* job) {
    if (job == nullptr) {
        return;
    }
    // The job's raster data is freed before the job joins the queue.
    job->FreeRaster();
    m_jobs.Add(job);
    AddListLine(job);
    Changed();
}

void KX_JobQueue::RemoveJob(KX_Job* job) {
    // The job is taken out of the list without being deleted; the caller keeps it.
    m_jobs.RemoveJob(job);
    RefillList();
}

void KX_JobQueue::DeleteSelectedJobs() {
    KX_JobArray selected;
    GetSelectedJobs(selected);
    const std::string spool = Env().GetSpoolPath();
    for (int i = 0; i < selected.GetSize(); ++i) {
        KX_Job* job = selected.GetAt(i);
        m_jobs.RemoveJob(job);
        // Only an active job loses its spool file, but every selected job object is deleted.
        if (job->IsActive()) {
            ::unlink((spool + job->GetDataFileName()).c_str());
        }
        delete job;
    }
    RefillList();
}

// Copies are named by a number prefix. For example, for job.tsf with 1job.tsf present, the copies
// become 2job.tsf, then 3job.tsf. The count returned is the copies made before any failure.
int KX_JobQueue::CopyJobToQueue(KX_Job* job, int count) {
    if (job == nullptr) {
        return 0;
    }
    const std::string spool = Env().GetSpoolPath();
    const std::string& name = job->GetDataFileName();
    int made = 0;
    int k = 1;
    for (int copy = 0; copy < count; ++copy) {
        std::string target;
        for (;; ++k) {
            target = std::to_string(k) + name;
            if (Exists(spool + target)) {
                continue;
            }
            // When the copy fails with EEXIST, the name was taken after the Exists check, and the
            // next number is tried.
            if (platform::CopyFileNoReplace(spool + name, spool + target)) {
                break;
            }
            if (errno != EEXIST) {
                // Any other error stops the copying with a message.
                Env().ShowMessage("ERRORS", "E_COPY_JOBFILE_FAILED",
                                  KX_JobEnvironment::MessageKind::Ok);
                return made;
            }
        }
        ++k;
        // The copy is read at once, without waiting for a scan to see it unchanged.
        LoadSpoolFile(target, false);
        ++made;
    }
    return made;
}

bool KX_JobQueue::LoadAndPlace(const std::string& fileName, CPlatteDoc* plate) {
    if (LoadSpoolFile(fileName, false) != 1) {
        return false;
    }
    KX_Job* job = FindJobByFile(fileName);
    return job != nullptr && plate != nullptr &&
           plate->CheckJobForPlatte(job, {.askAboutOtherMaterial = false}) == 1;
}

bool KX_JobQueue::LoadWithoutQuantityAndPlace(const std::string& fileName, CPlatteDoc* plate) {
    // The spool file's quantity is rewritten to 1 before it is read, so the loaded copy has
    // quantity 1.
    KX_RewriteQuantity(Env().GetSpoolPath(), fileName, 1);
    if (LoadSpoolFile(fileName, false) != 1) {
        return false;
    }
    KX_Job* job = FindJobByFile(fileName);
    if (job == nullptr) {
        return false;
    }
    job->SetRemoveFromPlate(true);
    return plate != nullptr && plate->CheckJobForPlatte(job, {.askAboutOtherMaterial = false}) == 1;
}

// Keeps quick print only on the first queued job that has it and clears the flag on every later
// one.
KX_Job* KX_JobQueue::GetQuickPrintJob() {
    KX_Job* first = nullptr;
    for (int i = 0; i < m_jobs.GetSize(); ++i) {
        KX_Job* job = m_jobs.GetAt(i);
        if (!job->IsQuickPrint()) {
            continue;
        }
        if (first == nullptr) {
            first = job;
        } else {
            job->ClearQuickPrint();
        }
    }
    return first;
}

KX_Job* KX_JobQueue::GetAutoPositionJob() const {
    for (int i = 0; i < m_jobs.GetSize(); ++i) {
        if (m_jobs.GetAt(i)->IsAutoPosition()) {
            return m_jobs.GetAt(i);
        }
    }
    return nullptr;
}

bool KX_JobQueue::RequestAutoPlace() {
    if (GetAutoPositionJob() == nullptr) {
        return false;
    }
    // The command is sent only when a handler is set; true still reports that an auto position job
    // exists.
    if (sendCommand) {
        sendCommand(CPlatteDoc::ID_AUTO_PLACE);
    }
    return true;
}

bool KX_JobQueue::RequestQuickPosition() {
    for (int i = 0; i < m_jobs.GetSize(); ++i) {
        const KX_Job* job = m_jobs.GetAt(i);
        if (job->IsQuickPrint() && !job->IsAutoPosition()) {
            if (sendCommand) {
                sendCommand(CPlatteDoc::ID_QUICK_POSITION);
            }
            return true;
        }
    }
    return false;
}

bool KX_JobQueue::PassesFilters(const KX_Job& job) const {
    if (m_processFilter >= ProcessStamp && m_processFilter <= ProcessLayer &&
        job.GetProcess() != m_processFilter - 1) {
        return false;
    }
    // The resolution index selects a band per filter; for example, an index of 2.5 passes only
    // Dpi500.
    float r = job.GetResIndex();
    switch (m_resolutionFilter) {
    case Dpi1000:
        return r == 1.0f;
    case Dpi600:
        return r > 1.0f && r < 2.0f;
    case Dpi500:
        return r >= 2.0f && r < 3.0f;
    case Dpi333:
        return r >= 3.0f && r < 4.0f;
    case Dpi250:
        return r >= 4.0f && r < 5.0f;
    case Dpi125:
        return r >= 8.0f && r < 9.0f;
    default:
        return true;
    }
}

int KX_JobQueue::AddListLine(KX_Job* job) {
    if (job == nullptr || !PassesFilters(*job)) {
        return 0;
    }
    Line line{m_showNumbers ? job->GetNumber() : job->GetName(), job, false};
    // Inserts after lines with equal text, compared without case, so equal names keep the order
    // they arrived in.
    auto at = std::upper_bound(
        m_lines.begin(), m_lines.end(), line.text,
        [](const std::string& text, const Line& other) { return LineBefore(text, other.text); });
    int index = static_cast<int>(at - m_lines.begin());
    m_lines.insert(at, std::move(line));
    // A line inserted at or above the current or anchor line shifts that index down by one.
    if (m_current >= index) {
        ++m_current;
    }
    if (m_anchor >= index) {
        ++m_anchor;
    }
    return 1;
}

void KX_JobQueue::RefillList() {
    // The selection and both indices are lost on a refill.
    m_lines.clear();
    m_current = -1;
    m_anchor = -1;
    for (int i = 0; i < m_jobs.GetSize(); ++i) {
        AddListLine(m_jobs.GetAt(i));
    }
    Changed();
}

void KX_JobQueue::SetFilters(int32_t process, int32_t resolution, int32_t colour) {
    m_processFilter = process;
    m_resolutionFilter = resolution;
    m_colourFilter = colour;
    RefillList();
}

void KX_JobQueue::SetFilterFromJob(const KX_Job* job) {
    if (job == nullptr) {
        return;
    }
    m_processFilter = job->GetProcess() + 1;
    // k is ten times the resolution index less 10. For example, index 1.6 gives 16 - 10 = 6, which
    // is Dpi600. A value that matches no case keeps the previous resolution filter.
    int k = static_cast<int>(std::floor(10.0 * job->GetResIndex())) - 10;
    switch (k) {
    case 0:
        m_resolutionFilter = Dpi1000;
        break;
    case 6:
    case 7:
        m_resolutionFilter = Dpi600;
        break;
    case 10:
        m_resolutionFilter = Dpi500;
        break;
    case 20:
    case 21:
        m_resolutionFilter = Dpi333;
        break;
    case 30:
        m_resolutionFilter = Dpi250;
        break;
    case 70:
        m_resolutionFilter = Dpi125;
        break;
    default:
        break;
    }
    uint8_t depth = job->GetRowDepth();
    // Any depth other than 1 or 4 gives Colour256.
    m_colourFilter = depth == 1 ? Colour2 : depth == 4 ? Colour16 : Colour256;
    RefillList();
}

void KX_JobQueue::SetShowNumbers(bool on) {
    m_showNumbers = on;
    RefillList();
}

void KX_JobQueue::GetSelectedJobs(KX_JobArray& jobs) const {
    for (const Line& line : m_lines) {
        if (line.selected) {
            jobs.Add(line.job);
        }
    }
}

KX_Job* KX_JobQueue::GetSelectedJob() const {
    return m_current >= 0 && m_current < static_cast<int>(m_lines.size())
               ? m_lines[static_cast<size_t>(m_current)].job
               : nullptr;
}

bool KX_JobQueue::HasSelection() const {
    return std::any_of(m_lines.begin(), m_lines.end(), [](const Line& l) { return l.selected; });
}

void KX_JobQueue::ClearSelection() {
    for (Line& line : m_lines) {
        line.selected = false;
    }
    Changed();
}

void KX_JobQueue::SelectOnly(int line) {
    if (line < 0 || line >= static_cast<int>(m_lines.size())) {
        return;
    }
    for (size_t i = 0; i < m_lines.size(); ++i) {
        m_lines[i].selected = static_cast<int>(i) == line;
    }
    m_current = line;
    m_anchor = line;
    Changed();
}

void KX_JobQueue::ToggleLine(int line) {
    if (line < 0 || line >= static_cast<int>(m_lines.size())) {
        return;
    }
    Line& l = m_lines[static_cast<size_t>(line)];
    // Selecting a line moves the anchor to it; deselecting keeps the old anchor.
    l.selected = !l.selected;
    if (l.selected) {
        m_anchor = line;
    }
    m_current = line;
    Changed();
}

void KX_JobQueue::SelectRange(int line) {
    if (line < 0 || line >= static_cast<int>(m_lines.size())) {
        return;
    }
    // Without an anchor the range is the clicked line alone. Lines selected outside the range stay
    // selected.
    int from = m_anchor >= 0 ? m_anchor : line;
    for (int i = std::min(from, line); i <= std::max(from, line); ++i) {
        m_lines[static_cast<size_t>(i)].selected = true;
    }
    m_current = line;
    Changed();
}

void KX_JobQueue::MoveSelection(int step) {
    int n = static_cast<int>(m_lines.size());
    if (n == 0) {
        return;
    }
    int from = m_current >= 0 ? m_current : 0;
    // Wraps both ways; for example, 5 lines, current 0 and step -1 give ((-1 % 5) + 5) % 5 = 4.
    SelectOnly(((from + step) % n + n) % n);
}

bool KX_JobQueue::DuplicateSelected() {
    KX_JobArray selected;
    GetSelectedJobs(selected);
    if (selected.GetSize() != 1) {
        return false;
    }
    KX_Job* job = selected.GetAt(0);
    if (CopyJobToQueue(job, 1) != 1) {
        return false;
    }
    // Selects the line after the original job's line, wrapping to the first.
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].job == job) {
            SelectOnly(static_cast<int>((i + 1) % m_lines.size()));
            break;
        }
    }
    return true;
}
