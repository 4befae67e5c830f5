/*
 * Stands in for the program's environment in plate tests: each query answers from a public field
 * the test sets, and each const setter writes a mutable field the test reads back afterwards.
 * `RecordingView` keeps every update hint and plate size the document sends, in the order they
 * arrive. `PlateJob` builds a job that covers a given rectangle and inserts it into the plate's
 * sorted job list, bypassing the queue and files.
 */
#pragma once

#include "TestEnvironment.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_PlateScaleView.h"
#include "platform/DocTemplate.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The settings, folders and dialogs of a plate test; messages as in TestEnvironment.
class PlateEnvironment : public TestEnvironment {
public:
    std::string GetSpoolPath() const override { return spoolPath; }
    std::string GetWorkPath() const override { return workPath; }
    double GetUsableWidth() const override { return usableWidthMm; }
    double GetUsableHeight() const override { return usableHeightMm; }
    // Micrometres come from the millimetre field and are truncated, so the default 600 mm gives
    // 600000 and 0.0005 mm gives 0.
    int32_t GetUsableWidthUm() const override { return static_cast<int32_t>(usableWidthMm * 1000); }
    int32_t GetUsableHeightUm() const override {
        return static_cast<int32_t>(usableHeightMm * 1000);
    }
    int32_t GetEngraverTypeNumber() const override { return engraverType; }
    int32_t GetMaxGraveVelocity() const override { return maxGraveVelocity; }
    // The interface declares these setters const, so they write mutable fields; a test reads what
    // the code under test stored, e.g. `settingsLayerCount`.
    void SetLayerCount(int32_t count) const override { settingsLayerCount = count; }
    void SetZProgress(float mm) const override { zProgress = mm; }
    int32_t GetUseRotaryFixture() const override { return useRotary; }
    void SetUseRotaryFixture(int32_t on) const override { useRotary = on; }
    float GetRotaryDiameter() const override { return rotaryDiameter; }
    void SetRotaryDiameter(float mm) const override { rotaryDiameter = mm; }
    bool CanUseRotaryFixture() const override { return canUseRotary; }
    double GetRotaryFactor() const override { return rotaryFactor; }
    // The position dialog: records what it offered and answers `position` (none: Cancel).
    bool AskPosition(double& xMm, double& yMm) const override {
        offered.emplace_back(xMm, yMm);
        // On Cancel, xMm and yMm keep the values offered and are not overwritten.
        if (!position)
            return false;
        xMm = position->first;
        yMm = position->second;
        return true;
    }
    void ReloadMaterials() const override {
        ++reloads;
        if (onReload)
            onReload();
    }
    CPlatteDoc* GetActivePlatteDoc() const override { return activeDoc; }
    // Calls nest: `waitDepth` rises and falls with each on and off, and `maxWaitDepth` keeps its
    // highest value. A test can therefore see that the cursor was shown at all and that every on
    // was matched, bringing `waitDepth` back to 0.
    void SetWaitCursor(bool on) const override {
        waitDepth += on ? 1 : -1;
        maxWaitDepth = std::max(maxWaitDepth, waitDepth);
    }

    std::string spoolPath;
    std::string workPath;
    CPlatteDoc* activeDoc = nullptr; // the plate of the main window's active frame
    double usableWidthMm = 600;
    double usableHeightMm = 300;
    int32_t engraverType = 1;
    int32_t maxGraveVelocity = 0;
    bool canUseRotary = false;
    double rotaryFactor = 0;
    std::optional<std::pair<double, double>> position;
    std::function<void()> onReload; // what reading the materials again changes
    mutable std::vector<std::pair<double, double>> offered;
    mutable int32_t settingsLayerCount = 0;
    mutable float zProgress = 0;
    mutable int32_t useRotary = 0;
    mutable float rotaryDiameter = 0;
    mutable int reloads = 0;
    mutable int waitDepth = 0;
    mutable int maxWaitDepth = 0;
};

// A plate view that only records the hints it is sent.
class RecordingView : public platform::CView, public KX_PlateScaleView {
public:
    void OnUpdate(platform::CView* sender, long hint, platform::CObject* object) override {
        (void)sender;
        hints.emplace_back(hint, object);
    }
    // Each call appends one pair, so the count of entries shows how often the document rescaled
    // the view.
    void RecalcScale(int32_t widthUm, int32_t heightUm) override {
        scales.emplace_back(widthUm, heightUm);
    }
    std::vector<std::pair<long, platform::CObject*>> hints;
    std::vector<std::pair<int32_t, int32_t>> scales; // plate sizes given by the document
};

// A job of the plate covering `rect` (its size rectangle and position), owned by the plate.
inline KX_Job* PlateJob(CPlatteDoc& doc, const std::string& file, const std::string& number,
                        KX_JobRect rect, bool selected = false) {
    auto* job = new KX_Job;
    job->SetDataFileName(file);
    job->SetNumber(number);
    // The size rectangle starts at the origin and the position carries the offset, so position
    // plus size gives the rectangle back: {200000, 0, 300000, 50000} becomes a 100000 x 50000 size
    // at (200000, 0).
    job->SetSizeRect({0, 0, rect.Width(), rect.Height()});
    job->SetPosition(KX_COORD(rect.left, rect.top));
    job->SetSelected(selected);
    doc.GetJobs().InsertSorted(job);
    return job;
}
