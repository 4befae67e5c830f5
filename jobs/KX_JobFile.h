#pragma once

#include "jobs/KX_JobFileBase.h"

// The job's picture as an uncompressed Windows bitmap of 1, 4 or 8 bits per pixel, embedded
// in the job file at the data offset. Straight rows are cached 8 at a time; rotated rows are
// built from one read per stored row for a block of columns that fits the cache budget.
class KX_JobFile : public KX_JobFileBase {
public:
    // Most bytes the rotated row cache may take (at least 8 rotated rows are always held).
    static constexpr size_t RotatedCacheBudget = 4u << 20;

    KX_JobFile() = default;
    explicit KX_JobFile(const std::string& path) { SetPath(path); }
    ~KX_JobFile() override;

    int Open() override;
    int Close() override;
    int ReadHeader(KX_WorkpieceSize& workpiece) override;
    int ReadRow(const uint8_t*& row, int32_t& rowBytes, int32_t y, bool rotated,
                bool fromTop) override;
    void ReadRows(uint8_t* buffer, int32_t bytesPerRow, int32_t firstRow, int32_t count) override;

private:
    void FillStraight(int32_t first);
    void FillRotated(int32_t first);
};
