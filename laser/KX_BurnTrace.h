#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

class KX_Job;
class KX_JobArray;

// What a run has written for the engraver, in the order the engraver carries it out: the path
// of its head (moves, the travel of raster lines, arcs; in motor steps, as the commands carry
// them) and, for each job, the point of that path after which nothing more of the job is to be
// burnt. The head positions the engraver reports place it on that path, and it only moves
// forward along it; a job is burnt whole once the engraver is known to be past its end.
//
// A position may fit several places of the path (passes and layers go over the same lines, an
// intermediate plate may lie where the running plate's lines go on, vectors go round their own
// points). The trace takes the earliest place at or after the last one it knew, and never one
// the engraver cannot have had yet (beyond the data it had been sent when it answered): it can
// place the engraver behind where it is, never ahead. So a job counts as burnt whole only where
// every reading of the reports has the engraver past its end.
//
// Jobs are keys only: the trace never reads a job.
class KX_BurnTrace {
public:
    // How far a reported position may lie from the path and still be on it.
    static constexpr int32_t kToleranceSteps = 2;
    // Raster line travel: B along +x, A along -x, C along -y, D along +y.
    enum class Travel { A, B, C, D };

    // A new run: everything forgotten but where the head was sent last, the run's starting
    // point (or `x`, `y` when nothing was sent since the trace began). (`x`, `y`) is where the
    // engraver last said its head stood: until it is seen anywhere else, a report of that place
    // tells nothing of the run (a stopped engraver stands where its last run left it, and the
    // new run's path may cross that place further on).
    void Begin(int32_t x, int32_t y);
    void Clear();

    // The head path as written.
    void MoveTo(int32_t x, int32_t y);
    // A raster line from the head's place, `steps` long.
    void LineTravel(Travel travel, int32_t steps);
    // An arc about the centre, `angle` in 1/100 degree from the head's place (y downwards).
    void ArcAbout(int32_t cx, int32_t cy, int32_t angle);
    // The last point written; none before the first.
    std::optional<std::pair<int32_t, int32_t>> LastPoint() const;

    // What was written of the job so far ends here.
    void NoteJob(const KX_Job* job);
    // Nothing more of the job will be written: its end is where its content ended (where the
    // path stands now, when it had none). The first end given counts.
    void EndJob(const KX_Job* job);
    // The jobs go (their plate closed): nothing is known of them any more.
    void Forget(const KX_JobArray& jobs);

    // Everything written so far went out in this transport block (blocks count up).
    void Sent(uint32_t block);
    // The engraver reported its head at (x, y) steps in an answer to a frame sent while `block`
    // was the newest block on the line (0: not known).
    void Follow(uint32_t x, uint32_t y, uint32_t block);
    // The engraver is known to have done all that was sent (its answers told it is through with
    // the run): it stands at the path's last point sent.
    void ReachedTheEnd();
    // The engraver reported its head at (x, y) steps in an answer to a frame sent once it had
    // begun `begun` (TP_ReceivedStatus::statusBlock): it still stands where it stood as the run
    // began, though the blocks before that one, which it had taken whole, move it along the
    // run's path. Reported with nothing left to burn, it has dropped them unburnt. False where
    // that is not known (it was seen elsewhere since, or had taken no path).
    bool StandsShortOf(uint32_t x, uint32_t y, uint32_t begun) const;
    // The engraver stopped the run where it was seen last: until the next run begins, nothing it
    // reports moves the trace on (its head at home then is no plate's end).
    void Hold() { m_held = true; }
    // The engraver read the host's start key again from a frame written once it had begun block
    // `begun` (TP_ReceivedStatus::readAgainBlock), still busy, standing at (x, y). Had its own
    // Stop key come between the two reads, it dropped all it had and took the path on from that
    // frame's data, none of which lies before the path the blocks before `begun` carried; its
    // answers cannot tell that stop. It came to that place going on with what it had, and is
    // followed there, unless the place is where the run's path began, where a stopped engraver
    // may have gone; until it is seen going on from there short of those data, nothing it
    // reports moves the trace on: further on, it may be in that frame's data.
    void Doubt(uint32_t x, uint32_t y, uint32_t begun);
    // It may have dropped what it had, and has not been seen going on with it since.
    bool InDoubt() const { return m_doubtBefore.has_value(); }

    bool IsBurntWhole(const KX_Job* job) const;
    // How much of the job the engraver is known to have burnt, 0 to 1: 1 when burnt whole;
    // otherwise the share of the job's path written so far (to its end, once that is known) that
    // lies behind the place the engraver is known to have reached.
    double BurntShare(const KX_Job* job) const;
    // Where the job's end lies on the path (for the order in which the jobs were burnt); none
    // while it has no end.
    std::optional<size_t> EndOf(const KX_Job* job) const;
    size_t GetPointCount() const { return m_path.size(); }
    // The last point of the path the engraver is known to have reached.
    std::optional<size_t> GetReached() const { return m_reached; }

private:
    // A point of the path and how the head comes to it from the point before.
    struct Point {
        int32_t x = 0, y = 0;
        bool arc = false;
        int32_t cx = 0, cy = 0;
        double sweep = 0; // radians, signed
    };

    bool At(const Point& p, double x, double y) const;
    // On the way from point i to point i + 1, but at neither.
    bool Between(size_t i, double x, double y) const;
    // The points sent by the time `block` was the newest.
    size_t SentBy(uint32_t block) const;

    std::vector<Point> m_path;
    std::map<const KX_Job*, size_t> m_contentBegin; // where the travel to its first content began
    std::map<const KX_Job*, size_t> m_contentEnd;
    std::map<const KX_Job*, size_t> m_end;
    // Transport blocks and the points written when each was taken, in order.
    std::vector<std::pair<uint32_t, size_t>> m_sent;
    std::optional<size_t> m_reached;
    // Where the engraver stood as the run began, until it is seen elsewhere.
    std::optional<Point> m_standing;
    bool m_held = false;
    // While in doubt (Doubt): where the path of the frame that brought the start key again may
    // begin, and where the engraver stood as it read it.
    std::optional<size_t> m_doubtBefore;
    std::optional<Point> m_doubtAt;
};
