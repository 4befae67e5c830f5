#pragma once

#include "jobs/KX_OutlineElement.h"

#include <cstddef>
#include <string>
#include <vector>

class KX_Job;
class KX_JobFile;
class KX_ScaledDC;
class KX_TaggedRecord;
class ZD_Material;

// The vector contours of one job, read from the drawing records of its job file. The job owns
// its outline; the outline borrows the job and its data file object. Reading failures pass on as
// the job file's exceptions and leave the outline empty; a record without its colour values
// (fewer than three values, a polygon fewer than four) gives an element of no kind and no pen,
// which is never drawn or cut.
class KX_Outline {
public:
    // Pens that are cut: 1 to this; white (process count + 1) and -1 never are.
    static constexpr int kMaxPen = 16;

    void SetOwner(KX_JobFile* dataFile, KX_Job* job) {
        m_dataFile = dataFile;
        m_job = job;
    }
    KX_JobFile* GetDataFile() const { return m_dataFile; }
    KX_Job* GetJob() const { return m_job; }

    // Replaces the elements by those of the drawing records of directory + the job's data file
    // name, scaled by the job's resolution.
    void ReadElements(const std::string& directory, const KX_Job& job);
    // One element from a drawing record; resIndex is the pixel pitch in 1/1000 inch.
    static KX_OutlineElement ElementFromRecord(const KX_TaggedRecord& record, float resIndex);

    // Draws the contours of cutting pens (process kind 2 or 5 of `material`; null: every pen
    // 1 to 16, as in a job window) in their colours, relative to the job's corner: the caller
    // moves the context's origin there. Ovals and elements of no kind are not drawn.
    void Draw(KX_ScaledDC& dc, const ZD_Material* material) const;
    // Draws every contour, whatever its pen, in black for the printout; the caller moves the
    // origin to the corner of the job's placed rectangle.
    void Print(KX_ScaledDC& dc) const;
    // One contour of the job through the context with the painter's current pen.
    static void DrawElement(const KX_OutlineElement& element, const KX_Job& job, KX_ScaledDC& dc);

    size_t GetCount() const { return m_elements.size(); }
    const std::vector<KX_OutlineElement>& GetElements() const { return m_elements; }
    void SetElements(std::vector<KX_OutlineElement> elements) { m_elements = std::move(elements); }
    void Clear() { m_elements.clear(); }

private:
    KX_JobFile* m_dataFile = nullptr;
    KX_Job* m_job = nullptr;
    std::vector<KX_OutlineElement> m_elements;
};
