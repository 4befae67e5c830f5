/*
 * Registers the bitmap's start and end tags with the named tagged-file base.
 */
#include "jobs/KX_BlobTaggedFile.h"

KX_BlobTaggedFile::KX_BlobTaggedFile(const std::string& directory, const std::string& fileName)
    : KX_NamedTaggedFile(directory, fileName) {
    AddTagPair({StartTag, EndTag});
}
