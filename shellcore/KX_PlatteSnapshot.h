#pragma once

#include "shellcore/KX_SnapshotPlate.h"

class CPlatteDoc;

// The service snapshot's view of a plate document: its jobs' data files, and the document's own
// plate-file copy, which leaves the document as it is.
class KX_PlatteSnapshot : public KX_SnapshotPlate {
public:
    explicit KX_PlatteSnapshot(const CPlatteDoc& doc) : m_doc(doc) {}

    std::vector<std::string> GetJobDataFiles() const override;
    bool WritePlateCopy(const std::string& path) const override;

private:
    const CPlatteDoc& m_doc;
};
