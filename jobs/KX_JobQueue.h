#pragma once

#include "jobs/KX_JobArray.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CPlatteDoc;
class KX_Job;

// The job queue: the spooled jobs not yet placed on a plate, and the filtered, sorted list of
// them that the queue bar shows (lines, selection, current line). Free of widgets; the bar is a
// thin view over it and learns of changes through onListChanged.
//
// Ownership: the queue owns its jobs until RemoveJob hands one over (to a plate).
// Failures: a spool file that cannot be loaded is not queued and is reported once through the
// job environment, and not read again until the file changes; a file that is still growing is
// not read, and one the scan cannot read is retried silently until it has been quiet for
// kDamagedAfterQuietMs (its writer may only have paused). Entries that are links, FIFOs or
// directories are skipped.
class KX_JobQueue {
public:
    // Process filter (combo 1094): all, then Process + 1.
    enum ProcessFilter : int32_t {
        ProcessAll = 0,
        ProcessStamp,
        ProcessStandard,
        ProcessRelief,
        ProcessLayer
    };
    // Resolution filter (combo 1095).
    enum ResolutionFilter : int32_t {
        ResolutionAll = 0,
        Dpi1000,
        Dpi600,
        Dpi500,
        Dpi333,
        Dpi250,
        Dpi125
    };
    // Colour filter (combo 1096, not applied to the list).
    enum ColourFilter : int32_t { ColourAll = 0, Colour256, Colour16, Colour2 };

    // One line of the list: its text and its job.
    struct Line {
        std::string text;
        KX_Job* job = nullptr;
        bool selected = false;
    };

    // How long a spool file must keep its size and time before the scan reports it as
    // damaged; until then it is retried at every scan without a word.
    static constexpr uint64_t kDamagedAfterQuietMs = 30000;

    KX_JobQueue() = default;
    ~KX_JobQueue();
    KX_JobQueue(const KX_JobQueue&) = delete;
    KX_JobQueue& operator=(const KX_JobQueue&) = delete;

    // Sends a command to the main window (180 auto place, 21038 quick position, 21006 add).
    std::function<void(int command)> sendCommand;
    // The lines or the filters changed.
    std::function<void()> onListChanged;

    // Loads the new "*.tsf" files of the spool folder that kept size and time since the last
    // scan, drops jobs whose file has gone or is empty; 1 when a job was added.
    int ScanSpoolDirectory(bool reloadMaterials);
    // Loads one spool file at once (the program's own copies); 1 when a job was added. With
    // reloadMaterials the catalogue reads its materials again, but only once the file loads.
    int LoadSpoolFile(const std::string& fileName, bool reloadMaterials);

    const KX_JobArray& GetJobs() const { return m_jobs; }
    KX_Job* FindJobByFile(const std::string& fileName) const;
    // A job given back from a plate: its raster is freed and it is queued again.
    void AddJob(KX_Job* job);
    // Takes the job out of the queue without deleting it.
    void RemoveJob(KX_Job* job);
    // Deletes the selected jobs, and the spool files of those that were read.
    void DeleteSelectedJobs();
    // count copies of the job's spool file named "1name", "2name", ... (the first free
    // numbers), each queued; the number made. A copy that fails for another reason than an
    // existing name ends the copying with E_COPY_JOBFILE_FAILED.
    int CopyJobToQueue(KX_Job* job, int count);
    // Loads the file and has the plate check and place it; true when placed.
    bool LoadAndPlace(const std::string& fileName, CPlatteDoc* plate);
    // The same for a copy of a quantity job: its Quantity record goes first, and the plate
    // removes it after it was processed.
    bool LoadWithoutQuantityAndPlace(const std::string& fileName, CPlatteDoc* plate);

    // The first job with QuickPrint; every later one loses the flag.
    KX_Job* GetQuickPrintJob();
    KX_Job* GetAutoPositionJob() const;
    // Send 180 or 21038 when a job asks for it; true when sent.
    bool RequestAutoPlace();
    bool RequestQuickPosition();

    // The list.
    const std::vector<Line>& GetLines() const { return m_lines; }
    void RefillList();
    // 1 when the job passes the filters and got a line.
    int AddListLine(KX_Job* job);
    int32_t GetProcessFilter() const { return m_processFilter; }
    int32_t GetResolutionFilter() const { return m_resolutionFilter; }
    int32_t GetColourFilter() const { return m_colourFilter; }
    // The combo boxes' choice; the list is refilled.
    void SetFilters(int32_t process, int32_t resolution, int32_t colour);
    void SetFilterFromJob(const KX_Job* job);
    bool GetShowNumbers() const { return m_showNumbers; }
    void SetShowNumbers(bool on);

    // Selection (list order).
    void GetSelectedJobs(KX_JobArray& jobs) const;
    KX_Job* GetSelectedJob() const;
    bool HasSelection() const;
    int GetCurrentLine() const { return m_current; }
    int GetAnchorLine() const { return m_anchor; }
    void SelectOnly(int line);
    void ToggleLine(int line);
    void SelectRange(int line);
    void ClearSelection();
    // The selection moves by one line (wrapping at both ends).
    void MoveSelection(int step);
    // Ctrl+D: one selected job gets one copy; the next line is selected. True when copied.
    bool DuplicateSelected();

private:
    struct FileState {
        int64_t size = 0;
        int64_t mtimeNs = 0;
        friend bool operator==(const FileState&, const FileState&) = default;
    };
    // Size and time of a spool file, and since when (monotonic milliseconds) it has had them.
    struct SeenFile {
        FileState state;
        uint64_t quietSinceMs = 0;
    };
    // A new job read from the spool file, or null with the reason.
    std::unique_ptr<KX_Job> ReadSpoolFile(const std::string& fileName, std::string& reason) const;
    bool PassesFilters(const KX_Job& job) const;
    void Changed();
    void ReportFailure(const std::string& fileName, const std::string& reason);

    KX_JobArray m_jobs;
    std::vector<Line> m_lines;
    int32_t m_colourFilter = ColourAll;
    int32_t m_processFilter = ProcessAll;
    int32_t m_resolutionFilter = ResolutionAll;
    bool m_showNumbers = false;
    int m_current = -1;
    int m_anchor = -1;
    // Size and time of each spool file at the last scan; a new file is read only when they
    // did not change since.
    std::map<std::string, SeenFile> m_seen;
    // Failing files, with the state in which they were reported (reported once for it).
    std::map<std::string, FileState> m_failed;
    // The file being loaded by the scan (unknown for direct loads, which report at once).
    const SeenFile* m_loading = nullptr;
};
