#pragma once

#include "jobs/KX_ImageRowStore.h"
#include "jobs/KX_ShoulderReach.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class KX_JobFileBase;

// The stamp picture: the job's 1-bit bitmap read line by line, turned into 4-bit levels, with
// the pixels near an unengraved pixel lowered to the level of their distance (the shoulder).
// A window of 2n + 1 lines is kept so that every line is finished before it is handed out.
class KX_RasterImage {
public:
    static constexpr int MaxSteps = 24;

    // table holds n + 1 levels: entry 0 is an unengraved pixel, entry d the level at distance d.
    KX_RasterImage(KX_JobFileBase* dataFile, int n, const uint8_t* table, int bitsPerPixel);
    virtual ~KX_RasterImage() = default;

    // Sizes the image from the data file (axes swapped when rotated). Throws KX_Exception
    // kx_code::kImageSource without a data file or when the file is not 1 bit per pixel.
    virtual void Open(bool rotated);
    virtual void Close();
    virtual void SetPath(const std::string& path);
    virtual int GetBitsPerPixel() const { return m_bitsPerPixel; }
    virtual int32_t GetWidth() const;
    virtual int32_t GetHeight() const { return m_height; }
    virtual double GetResIndex() const;
    virtual int32_t GetRowByteSize() const { return m_window.GetRowByteSize(); }
    virtual void SetShoulderTable(const uint8_t* table, int n);
    // Line y of the image as opened; y outside 0..height-1 throws kx_code::kImageLine. False (no
    // line) when the line cannot be made. Data stays valid until the next GetLine.
    virtual bool GetLine(const uint8_t*& data, int32_t& byteSize, int32_t y, bool rotated,
                         bool fromTop);

    int GetSteps() const { return m_steps; }

private:
    bool ReadAndPush(int32_t line, bool rotated, bool fromTop);
    // Lowers the pixels around the edges of window row level.
    void Shoulder(int level);
    // The same for a table whose levels never fall with the distance: each pixel takes the
    // level of its distance to the nearest edge, found in one pass along the line.
    void ShoulderByDistance(int level);
    // Runs the shoulder on every queued line whose reach below is complete in the window.
    void ProcessReadyLines();

    KX_JobFileBase* m_dataFile;
    KX_ImageRowStore m_window;
    int m_bitsPerPixel;
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::vector<uint8_t> m_line;
    int m_steps = 0;
    uint8_t m_table[MaxSteps + 1] = {};
    int32_t m_processedThrough = -1;
    bool m_tableRises = true; // no level below the one before it
    bool m_byReach = false;   // the shoulder is kept as distances until a row leaves
    KX_ShoulderReach m_reach;
    std::vector<int32_t> m_distance; // per pixel: distance to the nearest edge of the line
    std::vector<std::pair<int32_t, int32_t>> m_near; // stretches within reach of an edge
};
