#pragma once

#include "jobs/KX_TaggedFile.h"

#include <cstdint>
#include <string>

// A tagged file by directory and name that is loaded, changed record by record and saved back.
// Its path is directory + file name (the directory carries its trailing separator).
class KX_NamedTaggedFile : public KX_TaggedFile {
public:
    KX_NamedTaggedFile(const std::string& directory, const std::string& fileName);
    ~KX_NamedTaggedFile() override = default;

    // Parses, closes the file and copies the records into the write list. True when the file
    // was read whole and unchanged while it was read; only then may Save replace it. The
    // file's stamp is taken when it is opened, before the parse.
    bool Load();

    // Replace: the first record of the same name is overwritten. Otherwise the record is
    // appended, or with intoHeader inserted right behind <BegGroup:Header> (not added at all
    // when the list has no header group).
    void PutRecord(const KX_TaggedRecord& record, bool replace, bool intoHeader);
    void PutRecordValue(const std::string& name, const std::string& value, bool replace,
                        bool intoHeader);
    // Removes the first record of that name; true when there was one.
    bool RemoveRecord(const std::string& name);

    // Writes the write list back to back through a temporary file that then replaces the file
    // (keeping its permissions), so that a reader sees the old or the new file, never a mix. A
    // blob that was only counted is copied from the file it was read from. Refused (false,
    // nothing written) after a Load that did not read the file whole, or when the file was
    // replaced or written to since it was opened for Load (with or without a blob): what
    // another program wrote is not overwritten. A file that cannot be written leaves
    // "Can't open file " + path in GetErrorText for the caller to show. After a save the
    // object stands for the file it wrote.
    bool Save();
    // What the last Save that could not write reports ("" after a Save that wrote).
    const std::string& GetErrorText() const { return m_errorText; }

    const KX_TaggedRecordList& GetWriteRecords() const { return m_writeRecords; }
    const std::string& GetFileName() const { return m_fileName; }
    const std::string& GetDirectory() const { return m_directory; }

private:
    bool SourceHolds(const KX_TaggedRecord& record) const;
    bool CopyFromSource(int fd, const KX_TaggedRecord& record) const;

    std::string m_fileName;
    std::string m_directory;
    KX_TaggedRecordList m_writeRecords;
    bool m_loaded = false;
    bool m_loadedWhole = false;
    KX_FileStamp m_loadedStamp;
    std::string m_errorText;
};
