/*
 * KX_Job ties one spooled job file to its place on a plate. Serialize writes or reads the job's
 * settings, geometry and cut polygon; on reading it calls AttachDataFile, which opens the file,
 * reads its headers into the workpiece's pixel size and closes it again. LoadData later points the
 * same data file at a folder, builds the optimized cut polygon and reads the outline. Quantities
 * are rewritten in the spooled file through KX_RewriteQuantity, and progress marks are kept per
 * job and repainted in the active plate's views. A stored file name is checked with
 * KX_IsBareFileName before it is joined to a folder, in every path shown here.
 */
#include "jobs/KX_Job.h"

#include "foundation/KX_Exception.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_BlobTaggedFile.h"
#include "jobs/KX_JobEnvironment.h"
#include "jobs/KX_JobErrors.h"
#include "jobs/KX_PlateHint.h"
#include "platform/Archive.h"

#include <algorithm>
#include <cstdio>
#include <exception>

IMPLEMENT_SERIAL(KX_Job, platform::CObject, 0)

int KX_Job::s_liveCount = 0;

bool KX_IsBareFileName(const std::string& name) {
    // The separator set is built with an explicit length of 3 so that the NUL character is one of
    // the searched characters; a plain literal would end at the NUL. For example "a/b" and ".."
    // give false, "job1.prn" gives true.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

namespace {

// One exception for every refused name: the job-open code with the file name key.
[[noreturn]] void RefuseFileName() {
    throw KX_Exception(kx_code::kJobOpen, kx_job::kKeyFileName);
}

} // namespace

KX_Job::KX_Job() {
    ++s_liveCount;
}

KX_Job::~KX_Job() {
    --s_liveCount;
    // The raster image reads through the data file: it goes first.
    m_rasterImage.reset();
    if (m_dataFile) {
        m_dataFile->Close();
    }
}

// Material and workpiece come first in both directions, so the job's own fields always follow them
// in the stream.
void KX_Job::Serialize(platform::CArchive& ar) {
    m_material.Serialize(ar);
    m_werkstueck.Serialize(ar);
    if (ar.IsStoring()) {
        // A job read from an archive without its fields (version below 1) has no data file name,
        // which a reader refuses: it goes back the way it came, so that its plate stays readable.
        if (m_version < 1) {
            ar << int32_t{0};
            return;
        }
        // Always the current layout, whatever version the job was read with.
        ar << int32_t{kVersion} << m_name << m_number << m_dataFileName;
        ar << m_position.x << m_position.y << m_border;
        // The processed mark belongs to the run that set it: the file keeps the value a job has
        // outside a run, so that a plate saved during a run opens with no job taken for begun.
        ar << static_cast<uint16_t>(m_selected) << static_cast<uint16_t>(m_rotated) << m_state
           << uint16_t{0};
        ar << m_pixelSize.x << m_pixelSize.y << m_rowDepth
           << static_cast<uint16_t>(m_rasterImageFlag);
        // The count goes before the points so that the reader can size the vector.
        ar << static_cast<int32_t>(m_cutPolygon.size());
        for (const KX_COORD& point : m_cutPolygon) {
            ar << point.x << point.y;
        }
        ar << m_sizeRect.left << m_sizeRect.top << m_sizeRect.right << m_sizeRect.bottom;
        // An attached file reports its own offset; without one the offset from the last
        // AttachDataFile call is written, which for a never-attached job is 0.
        ar << (m_dataFile ? m_dataFile->GetDataOffset() : m_attachedDataOffset);
        return;
    }

    ar >> m_version;
    if (m_version < 1) {
        return;
    }
    ar >> m_name >> m_number >> m_dataFileName;
    // The name is joined to the job folders when files move: a path would reach elsewhere.
    if (!KX_IsBareFileName(m_dataFileName)) {
        RefuseFileName();
    }
    ar >> m_position.x >> m_position.y;
    // Version 1 kept the border in 16 bits, later versions in 32.
    if (m_version == 1) {
        int16_t border;
        ar >> border;
        m_border = border;
    } else {
        ar >> m_border;
    }
    // A processed mark in the file was set by a run long ended (see above): it is not taken.
    uint16_t selected, rotated, runMark, rasterImageFlag;
    // runMark is read only to keep the stream in step; its value is dropped.
    ar >> selected >> rotated >> m_state >> runMark;
    m_selected = selected;
    m_rotated = rotated;
    m_processed = 0;
    ar >> m_pixelSize.x >> m_pixelSize.y >> m_rowDepth >> rasterImageFlag;
    m_rasterImageFlag = rasterImageFlag;
    int32_t count;
    ar >> count;
    m_cutPolygon.clear();
    if (count > 0) {
        // Checks with the archive for count records of 8 bytes, two 32-bit coordinates each,
        // before the vector is sized from a count read off the file.
        ar.RequireAvailable(static_cast<uint64_t>(count), 8);
        m_cutPolygon.resize(static_cast<size_t>(count));
        for (KX_COORD& point : m_cutPolygon) {
            ar >> point.x >> point.y;
            if (m_version == 1) {
                // Version 1 polygons carry y with the opposite sign; the negation is done in 64
                // bits so that it cannot overflow itself.
                point.y = static_cast<int32_t>(-static_cast<int64_t>(point.y));
            }
        }
    }
    // Versions 1 and 2 hold no size rectangle: m_sizeRect keeps what it had.
    if (m_version >= 3) {
        ar >> m_sizeRect.left >> m_sizeRect.top >> m_sizeRect.right >> m_sizeRect.bottom;
    }
    int32_t dataOffset;
    ar >> dataOffset;
    // A job whose file has gone stays on the plate, inactive, instead of failing the plate.
    try {
        // No data length is passed, so the bitmap runs to the file's end. Only KX_Exception is
        // caught here; any other exception leaves Serialize.
        AttachDataFile(KX_JobEnvironment::Current().GetArchivePath(), m_dataFileName, dataOffset);
    } catch (const KX_Exception&) {
        m_active = 0;
    }
}

void KX_Job::AttachDataFile(const std::string& directory, const std::string& fileName,
                            int32_t dataOffset, uint32_t dataLength) {
    if (!KX_IsBareFileName(fileName)) {
        RefuseFileName();
    }
    m_attachedDataOffset = dataOffset;
    // A reused data file object drops its raster image and state bits, which describe the previous
    // file, and is closed repeatedly until IsOpen reports false.
    if (m_dataFile) {
        m_rasterImage.reset();
        m_rasterImageFlag = 0;
        SetBit(Rasterised | DataOpen, false);
        while (m_dataFile->IsOpen()) {
            m_dataFile->Close();
        }
        m_dataFile->SetPath(directory + fileName);
    } else {
        m_dataFile = std::make_unique<KX_JobFile>(directory + fileName);
    }
    try {
        m_dataFile->Open();
        m_dataFile->SetDataOffset(dataOffset);
        m_dataFile->SetDataLength(dataLength);
        // ReadHeader starts from the workpiece's settings; the pixel size it leaves is stored back
        // in the workpiece.
        KX_WorkpieceSize size;
        size.resIndex = m_werkstueck.GetResIndex();
        size.widthMm = m_werkstueck.GetWidthMM();
        size.heightMm = m_werkstueck.GetHeightMM();
        size.isCircle = m_werkstueck.IsCircle();
        size.widthPx = m_werkstueck.GetWidthPx();
        size.heightPx = m_werkstueck.GetHeightPx();
        m_dataFile->ReadHeader(size);
        m_werkstueck.SetSizePx(size.widthPx, size.heightPx);
        // The file is closed again after the headers; LoadData reopens it when it needs the rows.
        m_dataFile->Close();
        m_active = 1;
    } catch (...) {
        // Any failure deletes the data file object, so GetDataFile returns null afterwards, and
        // m_active is left as it was.
        m_dataFile.reset();
        throw;
    }
}

void KX_Job::LoadData(const std::string& directory) {
    if (!KX_IsBareFileName(m_dataFileName)) {
        RefuseFileName();
    }
    // Without a data file no polygon is built and the outline gets a null file owner.
    if (m_dataFile) {
        m_dataFile->SetPath(directory + m_dataFileName);
    }
    if (m_dataFile && m_werkstueck.GetAutoCut() &&
        m_werkstueck.GetCutLineKind() == KX_Werkstueck::CutOptimized && !m_werkstueck.IsCircle()) {
        // ComputeCutPolygon itself swallows KX_Exception and std::exception, so this handler
        // closes the file only for other exception types.
        m_dataFile->Open();
        try {
            ComputeCutPolygon();
        } catch (...) {
            m_dataFile->Close();
            throw;
        }
        m_dataFile->Close();
    }
    m_outline.SetOwner(m_dataFile.get(), this);
    try {
        m_outline.ReadElements(directory, *this);
    } catch (const KX_Exception&) {
        // A job without readable contours is still engraved.
    } catch (const std::exception&) {
    }
}

void KX_Job::InitGeometry() {
    m_pixelSize = KX_COORD{m_werkstueck.GetWidthPx(), m_werkstueck.GetHeightPx()};
    m_sizeRect = KX_JobRect{0, 0, m_werkstueck.GetWidthUm(), m_werkstueck.GetHeightUm()};
    const int32_t process = m_werkstueck.GetProcess();
    // Stamps use 4-bit rows; processes from Standard to Layer take the data file's bits per pixel
    // (0 without a data file); any other process keeps its row depth.
    if (process == KX_Werkstueck::Stamp) {
        m_rowDepth = 4;
    } else if (process >= KX_Werkstueck::Standard && process <= KX_Werkstueck::Layer) {
        m_rowDepth = GetBitsPerPixel();
    }
}

// The border is added on both sides and rotation swaps width and height. Example: size 50000 x
// 20000 um, border 1000, rotated: right = left + 22000, bottom = top + 52000.
void KX_Job::GetRect(KX_JobRect& rect) const {
    const int32_t w = m_sizeRect.Width();
    const int32_t h = m_sizeRect.Height();
    rect.left = m_position.x;
    rect.top = m_position.y;
    rect.right = rect.left + 2 * m_border + (m_rotated ? h : w);
    rect.bottom = rect.top + 2 * m_border + (m_rotated ? w : h);
}

// Unlike GetRect, this uses the workpiece size and ignores rotation and the size rectangle.
void KX_Job::GetNominalRect(KX_JobRect& rect) const {
    rect.left = m_position.x;
    rect.top = m_position.y;
    rect.right = rect.left + 2 * m_border + m_werkstueck.GetWidthUm();
    rect.bottom = rect.top + 2 * m_border + m_werkstueck.GetHeightUm();
}

KX_COORD KX_Job::GetWorkpieceSizeUm() const {
    return KX_COORD{m_werkstueck.GetWidthUm(), m_werkstueck.GetHeightUm()};
}

// Micrometres become millimetres by 0.001, and the product is truncated. Example: 100000 x 50000
// um gives 100 x 50 = 5000.
int32_t KX_Job::GetAreaSquareMm() const {
    KX_JobRect r;
    GetRect(r);
    float height = static_cast<float>(r.Height()) * 0.001f;
    float width = static_cast<float>(r.Width()) * 0.001f;
    return static_cast<int32_t>(height * width);
}

// The frame is the bordered rectangle. Example: unrotated stamp, rectangle width 30000, point
// (1000, 2000) gives (29000, 2000); a rotated non-stamp swaps x and y and flips across the height.
KX_COORD KX_Job::ToJobCoord(const KX_COORD& point) const {
    KX_JobRect r;
    GetRect(r);
    const bool stamp = m_werkstueck.GetProcess() == KX_Werkstueck::Stamp;
    if (!m_rotated) {
        return stamp ? KX_COORD{r.Width() - point.x, point.y} : point;
    }
    return stamp ? KX_COORD{point.y, point.x} : KX_COORD{point.y, r.Height() - point.x};
}

// Only stamps get the cutting border; every other process gets none.
void KX_Job::SetBorderFromSettings() {
    m_border = m_werkstueck.GetProcess() == KX_Werkstueck::Stamp
                   ? KX_JobEnvironment::Current().GetCuttingBorderUm()
                   : 0;
}

void KX_Job::MarkMissing() {
    m_missing = 1;
    m_werkstueck.SetQuickPrint(false);
}

bool KX_Job::SetProcessed(bool on) {
    bool previous = m_processed != 0;
    m_processed = on;
    return previous;
}

// Never goes below 1: a quantity of 1 stays 1.
void KX_Job::DecrementQuantity() {
    m_quantity = std::max(1, m_quantity - 1);
}

bool KX_Job::WriteQuantity(const std::string& directory, std::string* errorText) {
    if (errorText != nullptr) {
        errorText->clear();
    }
    // A job that never had more than one copy has nothing to rewrite and reports success.
    if (!m_moreThanOneCopy) {
        return true;
    }
    // With 2 or more copies the record is rewritten and the flag stays set.
    if (m_quantity >= 2) {
        return KX_RewriteQuantity(directory, m_dataFileName, m_quantity, nullptr, errorText);
    }
    // Below 2 the record is removed, and noRecord tells a missing record apart from a failed
    // write.
    bool noRecord = false;
    bool written = KX_RewriteQuantity(directory, m_dataFileName, m_quantity, &noRecord, errorText);
    // The flag goes once the file holds no Quantity record (any more).
    if (written || noRecord) {
        m_moreThanOneCopy = 0;
    }
    return written;
}

bool KX_RewriteQuantity(const std::string& directory, const std::string& fileName, int32_t quantity,
                        bool* noRecord, std::string* errorText) {
    if (errorText != nullptr) {
        errorText->clear();
    }
    if (noRecord != nullptr) {
        *noRecord = false;
    }
    // A path-like name is refused silently, with no error text.
    if (!KX_IsBareFileName(fileName)) {
        return false;
    }
    KX_BlobTaggedFile file(directory, fileName);
    // The bitmap is copied from the file when it is written back, not held in memory.
    file.SetCountOnly(true);
    if (!file.Load()) {
        return false;
    }
    // A missing Quantity record ends the removal before Save, so the file is left untouched.
    if (quantity < 2) {
        if (!file.RemoveRecord("Quantity")) {
            if (noRecord != nullptr) {
                *noRecord = true;
            }
            return false;
        }
    } else {
        char value[16];
        // Any int32_t value, sign included, needs at most 11 characters plus the NUL, so 16 bytes
        // hold it.
        std::snprintf(value, sizeof value, "%d", quantity);
        file.PutRecordValue("Quantity", value, true, true);
    }
    // The error text is taken after Save whatever its result.
    bool saved = file.Save();
    if (errorText != nullptr) {
        *errorText = file.GetErrorText();
    }
    return saved;
}

namespace {

// The active plate's views repaint a progress mark's place.
void ShowProgress(const KX_JobRect& rect) {
    // Without an active plate document nothing is repainted.
    if (CPlatteDoc* doc = KX_JobEnvironment::Current().GetActivePlatteDoc()) {
        KX_RectHint hint(rect);
        doc->UpdateAllViews(nullptr, KX_PlateHint::Progress, &hint);
    }
}

} // namespace

// The old rectangles are repainted before they are cleared, so the views erase the marks at their
// last place.
void KX_Job::ClearProgressRects() {
    ShowProgress(m_progressRect);
    ShowProgress(m_doneRect);
    m_progressRect = KX_JobRect{};
    m_doneRect = KX_JobRect{};
}

// Direction 1 splits at a y coordinate, any other direction at an x coordinate; the position is
// not clamped to the rectangle. Example: rectangle left 0, direction 0, position 4000 gives {0,
// top, 4000, bottom}.
void KX_Job::SetProgressSplit(int32_t position, int direction) {
    KX_JobRect r;
    GetRect(r);
    m_progressRect = direction != 1 ? KX_JobRect{r.left, r.top, position, r.bottom}
                                    : KX_JobRect{r.left, r.top, r.right, position};
}

// The done rectangle grows only once the coordinate reaches the job and is clamped to its far
// edge; a coordinate before the job keeps the previous one, which is still returned and repainted.
void KX_Job::SetProgressCut(int32_t x, int32_t y, int direction, KX_JobRect& rect) {
    KX_JobRect r;
    GetRect(r);
    if (direction != 1) {
        if (x >= r.left) {
            m_doneRect = KX_JobRect{r.left, r.top, std::min(x, r.right), r.bottom};
        }
    } else if (y >= r.top) {
        m_doneRect = KX_JobRect{r.left, r.top, r.right, std::min(y, r.bottom)};
    }
    rect = m_doneRect;
    ShowProgress(m_doneRect);
}
