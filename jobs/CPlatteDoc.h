#pragma once

#include "foundation/KX_PlateHintCode.h"
#include "jobs/KX_JobArray.h"
#include "jobs/KX_JobGeometry.h"
#include "jobs/KX_JobPlacement.h"
#include "jobs/KX_MarkerArray.h"
#include "jobs/KX_PlateSetupValues.h"
#include "jobs/KX_PlateWindowLayout.h"
#include "jobs/KX_Platte.h"
#include "jobs/KX_RotaryFixture.h"
#include "jobs/KX_RotaryRecord.h"
#include "platform/DocTemplate.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class KX_Job;
class KX_JobQueue;
class KX_Marker;
class KX_PlatteFile;

// The plate document: owns its plate model, the jobs placed on it (deleted when they leave it)
// and its markers, and tells its views of every change through the hints below. Placing jobs
// is KX_JobPlacement's, and where the jobs' data files lie and how they move is
// KX_PlateJobFiles'; the document's placing calls and commands hand their work to them.
class CPlatteDoc : public platform::CDocument {
    DECLARE_DYNAMIC(CPlatteDoc)

public:
    static constexpr int32_t kVersion = 4;
    static constexpr int32_t kDefaultZoom = 28;

    // Commands of the plate document.
    enum Command : int {
        ID_AUTO_PLACE = 180,
        ID_ADD_JOB = 21006,
        ID_ADD_JOB_MULTI = 21023,
        ID_QUICK_POSITION = 21038,
        ID_DUPLICATE_JOB = 21070,
    };

    // What the engraver side offers the plate: starting it and moving the head; installed by the
    // main frame. Without them a quick-print or auto-position plate is placed but not started,
    // and head moves go nowhere.
    struct StartHooks {
        std::function<bool()> isEngraverConnected;
        // Connects when not connected; true when connected then.
        std::function<bool()> ensureConnection;
        std::function<void()> start;
        // The plate start with its checks; the second argument tells a start by the engraver's
        // start key.
        std::function<void(CPlatteDoc&, int)> startPlate;
        // Moves the head to a position (micrometres); the main frame reports when it cannot.
        std::function<void(const KX_COORD&)> moveGraverTo;
    };

    // Process codes shared by a plate's jobs.
    enum Process : int32_t { Stamp = 0, Standard = 1, Relief = 2, Layer = 3 };

    // Width of the band that engraver type 2 keeps free at both edges of the plate.
    static constexpr int32_t kType2EdgeBandUm = 12000;
    static constexpr int32_t kType2Engraver = 2;
    // Regions keep every coordinate below this after division.
    static constexpr int32_t kRegionLimit = 32767;

    // A quick print or auto start waits this long after connecting before the plate goes.
    static constexpr uint32_t kConnectionSettleMs = 5000;

    CPlatteDoc();
    ~CPlatteDoc() override;
    CPlatteDoc(const CPlatteDoc&) = delete;
    CPlatteDoc& operator=(const CPlatteDoc&) = delete;

    // The queue that placed jobs leave and copies pass through (not owned; may be null).
    void SetJobQueue(KX_JobQueue* queue) { m_queue = queue; }
    KX_JobQueue* GetJobQueue() const { return m_queue; }
    void SetStartHooks(StartHooks hooks) { m_startHooks = std::move(hooks); }

    // Life cycle: a new plate takes the catalogue's default material; both new and opened
    // plates take the usable size as working size and zoom 28.
    bool OnNewDocument();
    void InitDefaults();
    // Deletes every job and marker.
    void DeleteContents();

    // Plate files. Storing writes the plate as a plate file (the window piece from the window
    // link, zeros without one). Loading reads the whole file first; only a file read without
    // fault replaces the document's content, moves the jobs' data files from the archive folder
    // to the work folder and loads them (a job whose file cannot be loaded stays, inactive, and
    // its file goes back). A damaged file throws platform::ArchiveException or KX_Exception and
    // changes neither the document nor any file.
    void Serialize(platform::CArchive& ar) override;
    // Reads the plate file at `path`, then the usable size and zoom 28 replace the stored ones.
    // Throws KX_Exception kPlateFileUnreadable (E_PLATE_FILE_OPEN) or kPlateFileDamaged
    // (E_PLATE_FILE_DAMAGED), with the reason as detail; the document is then unchanged. A file
    // of a newer version opens as far as this version knows it, told once (W_PLATE_FILE_NEWER).
    void OnOpenDocument(const std::string& path);
    // Closing the plate window, in this order: the jobs' data files are put away
    // (ArchiveJobFiles, DeleteWorkFiles), the close hook lets the engraver side forget the plate,
    // then every job and marker is deleted. The document itself stays until its owner deletes it.
    void OnCloseDocument();
    // Told when the plate closes, after its files were put away and before its jobs go: a run
    // in progress must not keep pointers into them. Installed by the main frame.
    void SetCloseHook(std::function<void(CPlatteDoc&)> hook) { m_closeHook = std::move(hook); }
    // The data files of jobs kept in a plate file move from the work folder to the archive
    // folder, where opening the plate file finds them again. A file that does not move stays in
    // the work folder.
    void ArchiveJobFiles();
    // The work copies of the data files of jobs not kept in a plate file (a plate never saved)
    // are deleted; those jobs become inactive. Jobs without a work copy are left alone.
    void DeleteWorkFiles();
    // Replaces the file at `path` through a temporary file, so that a failure leaves the old file
    // whole; only then does every job keep its data file and the document count as saved.
    // Throws KX_Exception kPlateFileNotSaved (E_PLATE_FILE_SAVE) with the reason as detail.
    void OnSaveDocument(const std::string& path);
    // The plate as a plate file at `path`, leaving the document as it is (not saved, no keep
    // flags); false when the file could not be written.
    bool WritePlateCopy(const std::string& path) const;
    // The file the plate was last opened from or saved to; empty for a new plate.
    const std::string& GetPathName() const { return m_pathName; }
    // The window that shows this plate (not owned; null when there is none). A window that
    // comes after its plate was opened takes the window piece of the file then.
    void SetWindowLink(KX_PlateWindowLink* link);
    KX_PlateWindowLink* GetWindowLink() const { return m_windowLink; }

    // The plate goes onto the rotary fixture for a workpiece of that diameter (kept in
    // thousandths of a millimetre): its jobs are turned (StampOrientation 1) and its height is
    // the workpiece's circumference; every view takes the new plate size. The height the plate
    // had before, whatever its stamps, is kept for SetFlatPlate (a plate already on the fixture,
    // given another diameter, keeps the one it came with). The steps that turn a plate: the
    // first job for the fixture on an empty plate, the operator's change on the Rotary page.
    void SetRotaryPlate(float diameterMm);
    // The plate leaves the fixture (emptied, or the operator made it flat): its jobs are no
    // longer turned, and a plate that went onto the fixture in this run is as high again as it
    // was before (or as the operator made it in Plate setup since). Then, as any emptied plate,
    // it is no larger than the engraver takes in its orientation (KeepWithinUsableSize).
    // `wasRotary`: the plate was on the fixture until now; its views, which showed its own size,
    // lay it out anew. The settings' fixture is not touched: it is confirmed at a Start.
    void SetFlatPlate(bool wasRotary);
    // An emptied plate larger than the engraver's usable size in its orientation (one opened
    // from a file saved on the fixture, or made for another engraver) shrinks to it; its views
    // lay it out anew when it changed.
    void KeepWithinUsableSize();
    // The diameter (millimetres) of the workpiece this plate lies on the rotary fixture for:
    // the plate's own state, set only by SetRotaryPlate, cleared by SetFlatPlate and by the
    // operator taking the plate off the fixture in Plate setup, and read once from an opened
    // plate file (WorkpieceOfOpenedPlate). None: the plate is flat, whatever the settings, other
    // plates or its stamps and height say.
    std::optional<float> GetWorkpieceDiameter() const;
    // The fixture this plate is burnt with: its own workpiece's, else none (flat).
    KX_RotaryFixture GetFixtureToBurn() const;
    // The plate is on the fixture (GetWorkpieceDiameter). Its views show the plate's own size,
    // not the usable one, and draw the fixture.
    bool IsRotaryPlate() const;
    // Where the plate stands with the fixture, to go back to when a first job that asked for
    // the fixture could not be placed; the views lay the plate out anew.
    KX_RotaryRecord GetRotaryRecord() const;
    void RestoreRotaryRecord(const KX_RotaryRecord& record);

    // Queries.
    KX_Platte& GetPlatte() { return m_platte; }
    const KX_Platte& GetPlatte() const { return m_platte; }
    KX_JobArray& GetJobs() { return m_jobs; }
    const KX_JobArray& GetJobs() const { return m_jobs; }
    KX_MarkerArray& GetMarkers() { return m_markers; }
    int32_t GetZoom() const { return m_zoom; }
    void SetZoom(int32_t percent) { m_zoom = percent; }
    void SetProcessSelection(int32_t n) { m_processSelection = n; }
    int32_t GetProcessSelection() const { return m_processSelection; }
    void SetEngraveMode(int32_t mode) { m_engraveMode = mode; }
    int32_t GetProcess() const { return m_process; }
    float GetResIndex() const { return m_resIndex; }
    int32_t GetDataKind() const { return m_dataKind; }
    int32_t GetEngraveMode() const { return m_engraveMode; }
    int16_t GetGraveDirection() const { return m_platte.GetGraveDirection(); }
    // Narrows `area` by the bands that an engraver of `engraverType` keeps free at the plate's
    // edges across the engraving direction (type 2 only; others use the whole area).
    void KeepOutOfEdgeBands(KX_JobRect& area, int32_t engraverType) const;
    const KX_COORD& GetWorkingSize() const { return m_workingSize; }
    bool HasPlateMaterial() const { return m_platte.HasMaterialName(); }
    int GetJobCount() const { return m_jobs.GetSize(); }
    int16_t CountSelectedJobs() const;
    bool IsAnyJobSelected() const;
    bool IsOneJobSelected() const { return CountSelectedJobs() == 1; }
    // Appends the selected jobs in plate order (the caller's array does not own them).
    void GetSelectedJobs(KX_JobArray& jobs) const;
    KX_Job* GetLastSelectedJob() const;
    KX_Job* FindJob(const std::string& fileName, const std::string& number) const;
    // The plate's stored rectangles 1 to 3 (they come with the plate file); the view fills the
    // first cross-hatched and the second solid.
    const KX_JobRect& GetMarkRect(int i) const {
        return i == 1 ? m_markRect1 : i == 2 ? m_markRect2 : m_markRect3;
    }
    KX_JobRect& GetMarkRect(int i) {
        return i == 1 ? m_markRect1 : i == 2 ? m_markRect2 : m_markRect3;
    }
    int32_t VelocityFromPercent(float percent) const {
        return m_platte.VelocityFromPercent(percent);
    }
    static int32_t PercentToByte(int32_t percent) { return KX_Platte::PercentToByte(percent); }

    // Placing, through KX_JobPlacement (see there). 1 placed, 0 not placed.
    int CheckJobForPlatte(KX_Job* job, KX_PlaceOptions options = {});
    int AddJobToPlatte(KX_Job* job);
    int FindAutoJobPosition(const KX_JobRect& jobRect, KX_COORD& position, bool secondPass);
    int PushOutOfOverlap(KX_JobRect& rect, const KX_Job* ownJob);
    int CheckCollision(int32_t x, int32_t y);
    // The first unselected job meeting the rectangle while some but not all jobs are selected.
    bool OverlapsUnselectedJob(const KX_JobRect& rect, KX_JobRect& intersection) const;
    // KX_PlateJobFiles::CopyFile.
    static void DoCopyFile(const std::string& sourceDir, const std::string& targetDir,
                           const std::string& sourceName, const std::string& targetName);

    // What placing changes on the document. A placed job joins the plate in plate order (the
    // document owns it from then on); the first job on an empty plate gives the plate its
    // process, resolution, data kind and engrave mode.
    void InsertJob(KX_Job* job);
    void TakeSharedJobValues(const KX_Job& job);
    // Whether the job may share the plate: the same process and resolution (in tenths,
    // truncated) and data kinds that agree (0 agrees with any).
    bool JobFitsPlate(const KX_Job& job) const;
    // Placing needs a view of the plate.
    bool HasActiveView() const { return !GetViews().empty(); }
    // Every view that keeps a scale of its own takes the plate's stored size.
    void ShowPlateSizeInViews();

    // Plate setup: the values the dialog opens with (sizes in millimetres, the plate's material).
    KX_PlateSetupValues GetPlateSetup() const;
    // Takes the values of a setup closed with OK: sizes, layout switches (non-zero gives 1), the
    // plate rectangle from the new size, and the material when one was chosen and differs from
    // the plate's (none chosen keeps the plate's). On the fixture a height left untouched stays
    // the circumference, and a height the operator changed is also the one the plate gets back
    // when it leaves, at most the usable height. Marks the document modified.
    void ApplyPlateSetup(const KX_PlateSetupValues& values);
    // After the setup closed, with OK or Cancel: every view repaints.
    void PlateSetupClosed() { UpdateAllViews(nullptr, 0); }

    // The plate's material again from the catalogue (it may have been edited meanwhile); true
    // when the catalogue holds it. The views repaint the jobs in any case.
    bool RefreshPlateMaterial();
    // The material dialog closed with OK on `name`: the plate's own material is refreshed,
    // another one found in the catalogue becomes the plate's material. An empty or unknown name
    // changes nothing.
    void OnMaterialChosen(const std::string& name);

    // Commands.
    void OnAddJob();
    // With the number of copies that the MultiPlace dialog gave (1 to 999).
    void OnAddJobMulti(int copies);
    void OnDuplicateJob();
    void OnQuickPosition();
    void OnAutoPlace();

    // Runs (CPlatteDocRun.cpp). Start: the plate start of the main frame, then modified.
    void Start();
    // The engraver's start key: every job is sent again.
    void StartAllJobs();
    // The selected jobs are cut once more (vector output only); EngraveMode stays as it was.
    void OnCutJobAgain();
    // The selected jobs lose their state bits and processed mark; whole plates run again.
    void OnResetJob();
    // The jobs of the next run, appended in plate order: with ProcessSelection 1 the selected
    // active jobs not yet cut, otherwise the active jobs not yet rastered.
    void GetJobsToProcess(KX_JobArray& jobs) const;
    // The jobs that the next run is asked for but cannot burn, since their data files are
    // missing (inactive), appended in plate order.
    void GetJobsMissingFromRun(KX_JobArray& jobs) const;
    // Deletes the jobs flagged for removal after a run; the others keep their order.
    void RemoveFlaggedJobs();
    // Takes the job out of the plate and deletes it, with its work copy of the data file.
    void DeleteJob(KX_Job* job);
    void DeleteSelectedJobs();
    // DeleteJob command: after S_AskToDeleteJob, the selected plate jobs with their work copies
    // (the last one gone switches the rotary fixture off), or else the queue's selected jobs.
    void OnDeleteJob();
    // Whether the command has something to delete: plate jobs or queued jobs selected.
    bool CanDeleteJob() const;
    // The selected jobs go back to the queue, their data files back to the spool folder. A job
    // whose file cannot move stays on the plate (E_MOVE_JOBFILE_FAILED); without a queue
    // nothing moves.
    void OnRemoveJob();

    // Selection (hint KX_PlateHint::Job for each job that changes, when asked).
    void SelectAllJobs(bool select, bool withHints);
    void SelectNextJob(bool select, bool withHints);
    void SelectPreviousJob(bool select, bool withHints);
    // Every job whose rectangle lies inside r (edges inclusive); true when any was selected.
    bool SelectJobsInRect(const KX_JobRect& r);
    void OnSelectAll() { SelectAllJobs(true, true); }

    // Markers.
    void OnDeleteMarker();
    // The selected marker moves to the top left corner of the one selected job, or a new one
    // is made there.
    void OnMarkerToJob();
    // The one selected job moves to the selected marker unless it would collide (W_COLLISSION).
    void OnJobToMarker();
    // A marker at the laser head; false (E_LASER_OUTSIDE_OF_PLATE) when it lies off the plate.
    bool MarkerToLaser(const KX_COORD& head);
    // A marker at the head's hair cross, 20 mm below the laser (never above the plate).
    void MarkerToHaircross(const KX_COORD& head);
    void DeselectOtherMarkers(const KX_Marker* keep);
    // Markers and head moves through the position dialog (CPlatteDocMarkers.cpp).
    // A new marker at the place typed in the dialog (20 mm, 20 mm offered).
    void OnAddMarker();
    // The marker under `point` (drawing units, as the view's hit test) inverts its selection and
    // every other marker is deselected; false when no marker is there.
    bool ToggleMarkerAt(const KX_COORD& point, const KX_MarkerArray::ToDrawing& toDrawing);
    // The marker under `point` gets the place typed in the dialog and ends selected alone; every
    // marker is deselected when none is there (false).
    bool EditMarkerAt(const KX_COORD& point, const KX_MarkerArray::ToDrawing& toDrawing);
    // The head to the place typed in the dialog; with the rotary fixture y is scaled to the
    // fixture's turn.
    void OnGraverMoveTo();
    // The head to the first selected marker.
    void OnGraverMoveToMarker();

private:
    // One job of OnRemoveJob; false when its file could not move.
    bool ReturnJobToQueue(KX_Job* job);
    // Another open plate is on the fixture and holds jobs.
    bool AnotherPlateHasJobsOnTheFixture() const;
    // KeepWithinUsableSize without the views; true when the size changed.
    bool CutToUsableSize();
    void StepSelection(bool select, bool withHints, int direction);
    friend class KX_PlatteFile;

    // The plate file in memory.
    std::string StoreToBytes() const;
    KX_PlateWindowLayout CurrentWindowLayout() const;
    // Takes a plate file read without fault and brings its jobs' data files to the work folder.
    void TakeFile(KX_PlatteFile& file);
    void StartIfConnected();
    // Connects when needed (the hook); a fresh connection then settles for
    // kConnectionSettleMs, read on the process clock without running events. False when no
    // connection could be made.
    bool WaitForConnection();

    int32_t m_version = kVersion;
    KX_Platte m_platte;
    KX_JobArray m_jobs;
    KX_COORD m_workingSize;
    KX_MarkerArray m_markers;
    int32_t m_zoom = kDefaultZoom;
    int32_t m_processSelection = 0;
    int32_t m_process = Standard;
    float m_resIndex = -1.0f;
    int32_t m_dataKind = 0;
    int32_t m_engraveMode = 0;
    KX_JobRect m_markRect1;
    KX_JobRect m_markRect2;
    KX_JobRect m_markRect3;
    KX_JobQueue* m_queue = nullptr;
    StartHooks m_startHooks;
    std::function<void(CPlatteDoc&)> m_closeHook;
    std::string m_pathName;
    KX_PlateWindowLink* m_windowLink = nullptr;
    // The window piece of the file opened last, until a window takes it.
    std::optional<KX_PlateWindowLayout> m_pendingWindowLayout;
    // What an opened plate file tells of its fixture, as well as its bytes keep it: a plate whose
    // stamps are turned lies on the fixture for an active job's workpiece whose circumference
    // its height is, else for its height's own workpiece, else for the first active job's for
    // the fixture; otherwise it is flat.
    std::optional<float> WorkpieceOfOpenedPlate() const;
    // The workpiece this plate is turned for on the rotary fixture; none: flat.
    std::optional<float> m_workpieceMm;
    // Set while this plate is on the rotary fixture: the height (millimetres) it had before the
    // fixture made it the circumference, or the one the operator gave it in Plate setup since.
    std::optional<float> m_flatHeightMm;
};
