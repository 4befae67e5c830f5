#pragma once

#include "foundation/KX_COORD.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobGeometry.h"
#include "jobs/KX_Marker.h"
#include "jobs/KX_PlateWindowLayout.h"
#include "jobs/KX_Platte.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class CArchive;
}
class CPlatteDoc;

// A plate file as values: the document's fields, the plate model, the jobs, the window piece and
// the markers. A file is read whole into one of these before the document takes any of it, so a
// damaged file changes neither the document nor a file on disk.
//
// Layout (little-endian): version 4; working size; zoom; three mark rectangles (top, left,
// bottom, right); process, resolution index, data kind and engrave mode; the plate model; the job
// array; the window piece; the marker array. Versions 1 and 2 hold the working size, a skipped
// value and the rectangles as unsigned 16-bit values and have no shared job values; version 1
// has no markers.
class KX_PlatteFile {
public:
    static constexpr int32_t kVersion = 4;
    // The zoom of files that do not store one.
    static constexpr int32_t kOldZoom = 50;

    // Reads a whole plate file. Throws platform::ArchiveException (data ending early, a wrong
    // class, schema, reference or count) or KX_Exception (a job naming a file outside its
    // folder). The jobs read have opened their data files in the archive folder to read their
    // headers, and changed nothing.
    static KX_PlatteFile Read(platform::CArchive& ar);
    // Writes the document as a plate file of the current version with the given window piece.
    static void Write(platform::CArchive& ar, const CPlatteDoc& doc,
                      const KX_PlateWindowLayout& window);

    int32_t version = 0;
    KX_COORD workingSize;
    int32_t zoom = 0;
    KX_JobRect markRect[3];
    int32_t process = 1;
    float resIndex = -1.0f;
    int32_t dataKind = 0;
    int32_t engraveMode = 0;
    // Absent below version 1: the plate keeps a default model.
    std::optional<KX_Platte> platte;
    std::vector<std::unique_ptr<KX_Job>> jobs;
    KX_PlateWindowLayout window;
    std::vector<std::unique_ptr<KX_Marker>> markers;
};
