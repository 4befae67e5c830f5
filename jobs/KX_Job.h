#pragma once

#include "jobs/KX_JobFile.h"
#include "jobs/KX_JobGeometry.h"
#include "jobs/KX_Outline.h"
#include "jobs/KX_RasterImage.h"
#include "jobs/KX_Werkstueck.h"
#include "matlib/ZD_Material.h"
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// One engraving job: what the print driver spooled as one job file. It holds the job's
// identity, material and workpiece settings, its place on the plate, the reader of its picture,
// the stamp raster image, its cut polygon, its pass tables, its progress marks and its quantity.
class KX_ScaledDC;

class KX_Job : public platform::CObject {
    DECLARE_SERIAL(KX_Job)

public:
    static constexpr int32_t kVersion = 3;

    // State bits.
    enum State : uint16_t {
        Rasterised = 0x01,
        DataOpen = 0x02,
        RasterDone = 0x04,
        VectorOutputDone = 0x08,
        RemoveFromPlate = 0x10,
    };

    KX_Job();
    ~KX_Job() override;
    KX_Job(const KX_Job&) = delete;
    KX_Job& operator=(const KX_Job&) = delete;

    // Version 3; reads versions 1 to 3 and attaches the data file from the archive folder. A
    // data file that cannot be attached leaves the job inactive (its bitmap offset is written
    // back as read); a data file name that is not
    // a bare file name throws kx_code::kJobOpen.
    void Serialize(platform::CArchive& ar) override;

    // Opens the job file directory + file name, whose bitmap starts at dataOffset (0: none,
    // the picture is sized from the workpiece) and takes dataLength bytes (0: up to the file's
    // end), and reads its headers; then the job is active. On failure the job has no data file
    // object and the exception passes on. A file name that is not bare throws kx_code::kJobOpen.
    void AttachDataFile(const std::string& directory, const std::string& fileName,
                        int32_t dataOffset, uint32_t dataLength = 0);
    // The bitmap's offset last given to AttachDataFile, attached or not.
    int32_t GetAttachedDataOffset() const { return m_attachedDataOffset; }
    // Points the data file at directory + data file name, computes the optimized cut polygon
    // when the workpiece asks for one, and reads the vector outline. Exceptions of the data file
    // close it and pass on; a job file whose drawing records cannot be read leaves the outline
    // empty.
    void LoadData(const std::string& directory);
    // Pixel size, size rectangle and row depth from the workpiece settings.
    void InitGeometry();

    // Geometry (plate micrometres).
    void GetRect(KX_JobRect& rect) const;
    void GetNominalRect(KX_JobRect& rect) const;
    void GetSizeRect(KX_JobRect& rect) const { rect = m_sizeRect; }
    void SetSizeRect(const KX_JobRect& rect) { m_sizeRect = rect; }
    KX_COORD GetPosition() const { return m_position; }
    void SetPosition(const KX_COORD& position) { m_position = position; }
    KX_COORD GetPixelSize() const { return m_pixelSize; }
    KX_COORD GetWorkpieceSizeUm() const;
    int32_t GetAreaSquareMm() const;
    // A point of the job's image in the job's frame on the plate (stamps are mirrored).
    KX_COORD ToJobCoord(const KX_COORD& point) const;
    KX_COORD ToJobPoint(const KX_COORD& point) const { return ToJobCoord(point); }
    void SetBorderFromSettings();
    int32_t GetBorder() const { return m_border; }
    void SetBorder(int32_t border) { m_border = border; }

    // Identity, material and workpiece.
    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    const std::string& GetNumber() const { return m_number; }
    void SetNumber(const std::string& number) { m_number = number; }
    const std::string& GetDataFileName() const { return m_dataFileName; }
    void SetDataFileName(const std::string& name) { m_dataFileName = name; }
    ZD_Material& GetMaterial() { return m_material; }
    const ZD_Material& GetMaterial() const { return m_material; }
    KX_Werkstueck& GetWerkstueck() { return m_werkstueck; }
    const KX_Werkstueck& GetWerkstueck() const { return m_werkstueck; }
    int32_t GetProcess() const { return m_werkstueck.GetProcess(); }
    int32_t GetEngraveMode() const { return m_werkstueck.GetEngraveMode(); }
    float GetResIndex() const { return m_werkstueck.GetResIndex(); }
    bool GetAutoCut() const { return m_werkstueck.GetAutoCut(); }
    bool IsCircle() const { return m_werkstueck.IsCircle(); }
    bool IsQuickPrint() const { return m_werkstueck.IsQuickPrint(); }
    bool IsAutoPosition() const { return m_werkstueck.IsAutoPosition(); }
    void ClearQuickPrint() { m_werkstueck.SetQuickPrint(false); }
    void ClearAutoPosition() { m_werkstueck.SetAutoPosition(false); }

    // The data file.
    KX_JobFile* GetDataFile() const { return m_dataFile.get(); }
    uint8_t GetRowDepth() const { return m_rowDepth; }
    void SetRowDepth(uint8_t depth) { m_rowDepth = depth; }
    uint8_t GetBitsPerPixel() const { return m_dataFile ? m_dataFile->GetBitsPerPixel() : 0; }
    uint16_t GetColourCount() const { return m_dataFile ? m_dataFile->GetColourCount() : 0; }
    int32_t GetBytesPerRow() const { return m_dataFile ? m_dataFile->GetRowBytes() : 0; }
    int32_t GetDataOffset() const { return m_dataFile ? m_dataFile->GetDataOffset() : 0; }

    // Flags.
    bool IsSelected() const { return m_selected != 0; }
    void SetSelected(bool on) { m_selected = on; }
    bool IsActive() const { return m_active != 0; }
    void SetActive(bool on) { m_active = on; }
    bool IsKeep() const { return m_keep != 0; }
    void SetKeep(bool on) { m_keep = on; }
    bool IsMissing() const { return m_missing != 0; }
    // Sets the missing mark and clears the quick-print flag.
    void MarkMissing();
    void ClearMissing() { m_missing = 0; }
    bool IsRotated() const { return m_rotated != 0; }
    void SetRotated(bool on) { m_rotated = on; }
    bool IsProcessed() const { return m_processed != 0; }
    // Returns the previous value.
    bool SetProcessed(bool on);
    uint16_t GetState() const { return m_state; }
    bool IsRasterised() const { return (m_state & Rasterised) != 0; }
    bool IsDataOpen() const { return (m_state & DataOpen) != 0; }
    bool IsRasterDone() const { return (m_state & RasterDone) != 0; }
    bool IsVectorOutputDone() const { return (m_state & VectorOutputDone) != 0; }
    int IsRemoveFromPlate() const { return (m_state & RemoveFromPlate) != 0 ? 1 : 0; }
    void SetRasterDone(bool on) { SetBit(RasterDone, on); }
    void SetVectorOutputDone(bool on) { SetBit(VectorOutputDone, on); }
    void SetRemoveFromPlate(bool on) { SetBit(RemoveFromPlate, on); }
    void ClearState() { m_state = 0; }
    bool GetRasterImageFlag() const { return m_rasterImageFlag != 0; }
    KX_RasterImage* GetRasterImage() const { return m_rasterImage.get(); }

    // The cut polygon, image-space micrometres.
    const std::vector<KX_COORD>& GetCutPolygon() const { return m_cutPolygon; }
    void SetCutPolygon(std::vector<KX_COORD> points) { m_cutPolygon = std::move(points); }
    // Builds the cut polygon from the rows of the data file, which the caller has opened; for
    // an optimized stamp the size rectangle becomes the polygon's box. A failure keeps the
    // previous polygon.
    void ComputeCutPolygon();
    // The first cut polygon point (moved by the border) whose square of +-10 device pixels holds
    // the device point (x, y); false when there is none.
    bool FindPolygonPointAt(const KX_ScaledDC& dc, KX_COORD& point, int32_t x, int32_t y) const;

    // The vector contours of the job's design.
    KX_Outline& GetOutline() { return m_outline; }
    const KX_Outline& GetOutline() const { return m_outline; }

    // Quantity: copies still to make, at least 1.
    int32_t GetQuantity() const { return m_quantity; }
    void SetQuantity(int32_t quantity) { m_quantity = quantity; }
    bool HasMoreThanOneCopy() const { return m_moreThanOneCopy != 0; }
    void SetMoreThanOneCopy(bool on) { m_moreThanOneCopy = on; }
    void DecrementQuantity();
    // Writes the quantity into the spooled file directory + data file name (a quantity below
    // 2 removes the Quantity record). Only a file that was read whole is rewritten, through a
    // temporary file; false when it was not rewritten or, below 2, had no Quantity record.
    // A file that could not be written leaves its message in *errorText, for the caller to show.
    bool WriteQuantity(const std::string& directory, std::string* errorText = nullptr);

    // Progress marks of the plate run.
    void ClearProgressRects();
    void SetProgressSplit(int32_t position, int direction);
    void SetProgressCut(int32_t x, int32_t y, int direction, KX_JobRect& rect);
    const KX_JobRect& GetProgressRect() const { return m_progressRect; }
    const KX_JobRect& GetDoneRect() const { return m_doneRect; }

    // Raster rows and passes.
    // Fills the colour-to-pass table and the active-colour mask from the process.
    void BuildColorTables();
    // The active-colour mask of a pass (1-based).
    void SelectPass(int pass);
    // Opens the data file and, for stamps, builds the raster image.
    void Rasterize(int direction);
    void FreeRaster();
    // Writes the job's part of one output line of `width` bytes: `line` is a y coordinate for
    // direction 1 (lines along x), else an x coordinate. True when a pixel fired or border
    // frame was written.
    bool GetRasterLine(uint8_t* out, int32_t width, int32_t line, int direction);
    const uint8_t* GetColorTable() const { return m_colorTable; }
    const uint8_t* GetActiveMask() const { return m_activeMask; }

    // Live jobs of the process.
    static int GetLiveCount() { return s_liveCount; }

private:
    void SetBit(uint16_t bit, bool on) {
        m_state = static_cast<uint16_t>(on ? (m_state | bit) : (m_state & ~bit));
    }
    double Pitch() const;
    int32_t Index(double v, int direction) const;
    uint8_t FillValue() const;
    void Fill(uint8_t* out, int32_t width, int32_t from, int32_t to) const;
    bool FillBorderLine(uint8_t* out, int32_t width, int direction, int32_t from, int32_t to) const;
    bool GetRasterSegment(uint8_t* out, int32_t width, int direction, int32_t k, bool column,
                          bool reverse, bool mirror, int32_t origin, int32_t from, int32_t to);

    static int s_liveCount;

    int32_t m_version = kVersion;
    std::string m_name;
    std::string m_number;
    std::string m_dataFileName;
    ZD_Material m_material;
    KX_Werkstueck m_werkstueck;
    KX_COORD m_position;
    int32_t m_border = 0;
    KX_JobRect m_sizeRect;
    int32_t m_selected = 0;
    int32_t m_active = 0;
    int32_t m_keep = 0;
    int32_t m_missing = 0;
    int32_t m_rotated = 0;
    uint16_t m_state = 0;
    int32_t m_processed = 0;
    KX_COORD m_pixelSize;
    uint8_t m_rowDepth = 0;
    std::unique_ptr<KX_JobFile> m_dataFile;
    // The bitmap's offset last given to AttachDataFile: a job whose file could not be attached
    // (archived while its file was missing) writes it back, so the bitmap's place is not lost.
    int32_t m_attachedDataOffset = 0;
    std::unique_ptr<KX_RasterImage> m_rasterImage;
    int32_t m_rasterImageFlag = 0;
    std::vector<KX_COORD> m_cutPolygon;
    KX_Outline m_outline;
    uint8_t m_colorTable[256] = {};
    uint8_t m_activeMask[256] = {};
    KX_JobRect m_progressRect;
    KX_JobRect m_doneRect;
    int32_t m_quantity = 1;
    uint8_t m_moreThanOneCopy = 0;
};

// Rewrites the Quantity record of the spooled job file directory + fileName; a quantity below 2
// removes it. Only a file that was read whole is written, through a temporary file, so that a
// reader sees the old or the new file. False when nothing was written (for a removal also when
// the file had no Quantity record, which noRecord then tells). A file that could not be written
// leaves its message in *errorText.
bool KX_RewriteQuantity(const std::string& directory, const std::string& fileName, int32_t quantity,
                        bool* noRecord = nullptr, std::string* errorText = nullptr);

// True for a bare file name: not empty, no path separator, not "." or "..", no NUL.
bool KX_IsBareFileName(const std::string& name);
