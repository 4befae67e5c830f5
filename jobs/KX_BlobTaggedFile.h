#pragma once

#include "jobs/KX_NamedTaggedFile.h"

// A job file as the print driver spools it: its bitmap lies between "<STBmp:...>" and
// "<EOBmp>".
class KX_BlobTaggedFile : public KX_NamedTaggedFile {
public:
    static constexpr const char* StartTag = "<STBmp:";
    static constexpr const char* EndTag = "<EOBmp>";
    // The names of the records these tags make.
    static constexpr const char* StartRecordName = "STBmp";
    static constexpr const char* EndRecordName = "EOBmp";

    KX_BlobTaggedFile(const std::string& directory, const std::string& fileName);
    ~KX_BlobTaggedFile() override = default;
};
