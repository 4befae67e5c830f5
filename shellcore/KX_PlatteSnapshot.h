#pragma once

#include "shellcore/KX_SnapshotPlate.h"

#include <functional>

class CPlatteDoc;

// The service snapshot's view of a plate document: its jobs' data files, and a plate-file copy
// written by the writer that the plate-file code installs (without one no copy is made).
class KX_PlatteSnapshot : public KX_SnapshotPlate {
public:
    using PlateWriter = std::function<bool(const CPlatteDoc& doc, const std::string& path)>;

    explicit KX_PlatteSnapshot(const CPlatteDoc& doc) : m_doc(doc) {}

    std::vector<std::string> GetJobDataFiles() const override;
    bool WritePlateCopy(const std::string& path) const override;

    // Installs the plate-file writer; returns the one installed before.
    static PlateWriter SetPlateWriter(PlateWriter writer);
    // Installs the plate document's own plate-file copy (CPlatteDoc::WritePlateCopy), which
    // leaves the document as it is; the application does it at start-up. Returns the writer
    // installed before.
    static PlateWriter InstallPlateFileWriter();

private:
    const CPlatteDoc& m_doc;
};
