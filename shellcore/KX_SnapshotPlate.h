#pragma once

#include <string>
#include <vector>

// What the service snapshot takes of the active plate: the data files of its jobs and a copy of
// the plate as a plate file. The plate document side implements it; the snapshot only reads.
class KX_SnapshotPlate {
public:
    virtual ~KX_SnapshotPlate() = default;
    // The data file names of the plate's jobs, in plate order (names inside the work folder).
    virtual std::vector<std::string> GetJobDataFiles() const = 0;
    // Writes the plate as a plate file to `path` without changing the document (no save, no
    // modified flag, no selection). False when no copy could be written.
    virtual bool WritePlateCopy(const std::string& path) const = 0;
};
