#pragma once

#include "matlib/ZD_String.h"

#include <array>
#include <cstdint>
#include <vector>

// A cursor with one record buffer over a material database file: a headerless file of 1080-byte
// records, one material with 16 process entries each, little-endian. A record whose name is
// empty is free. Field accessors act on the buffer; only the moves read and only Save, Append,
// DeleteCurrent and Compact write. A closed cursor (descriptor -1) reads and writes nothing.
//
// The manager and the bridge program work on the same file at once. Every read takes a shared
// advisory lock on the file's folder, every write an exclusive one (the folder, since compaction
// replaces the file and a lock on the file would stay on the old one); under the lock the cursor
// reopens the file when its name now stands for another file. A save lands on the record the
// buffer was read from, found again by its name when another program has moved it; one that was
// deleted meanwhile is added at the end rather than written over another material.
//
// A listing (First, then Next after Next) reads its records in runs of up to kRunRecords, each
// run under one lock as the file stood then; any other move, a write and a reopen drop the run,
// so that they read the file again.
class ZD_MaterialFile {
public:
    static constexpr int kRecordSize = 1080;
    static constexpr int kNameSize = 32;
    static constexpr int kTextSize = 256;
    static constexpr int kProcessCount = 16;
    static constexpr int32_t kRunRecords = 64;

    ZD_MaterialFile() = default;
    ZD_MaterialFile(const ZD_MaterialFile&) = delete;
    ZD_MaterialFile& operator=(const ZD_MaterialFile&) = delete;
    // Compacts the file and closes it.
    virtual ~ZD_MaterialFile();

    void SetFileName(const ZD_String& fileName) { m_fileName = fileName; }
    const ZD_String& GetFileName() const { return m_fileName; }

    // Opens (creating it when missing) the named file for reading and writing, closing an open
    // one first; returns its length. 0 and closed when the name is empty or the open fails.
    int32_t Open();
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    void First() { ReadRun(0, kRunRecords); }
    void Next();
    void Previous() { GoTo(m_index - 1); }
    void Last();
    void GoTo(int32_t index);
    // A whole record of the file stands at the current position.
    bool IsValid() const;
    int32_t GetIndex() const { return m_index; }
    int32_t GetLength() const { return m_length; }

    // Writes the buffer to the current record (see above for one that another program moved or
    // deleted) and makes that record current; false when nothing or not all was written.
    bool Save();
    // Adds a zero record at the end and makes it current.
    bool Append();
    // Frees the current record, wherever another program has moved it; a record already gone
    // needs nothing.
    bool DeleteCurrent();
    // Moves the used records to the front in their order and drops the rest, by replacing the
    // file as a whole: a reader or a crash sees the old file or the new one, never a half-moved
    // one. False when the new file could not be written (the old one stays then).
    bool Compact();
    // Moves to the first record with exactly this name (a free record for ""); else stays.
    bool FindByName(const ZD_String& wanted);

    ZD_String GetName() const;
    void SetName(const ZD_String& name);
    ZD_String GetText() const;
    void SetText(const ZD_String& text);
    ZD_String GetSecondName() const { return "FEHLER"; }
    double GetThickness() const;
    void SetThickness(double thickness);
    uint32_t GetTextColour() const;
    void SetTextColour(uint32_t colour);
    uint32_t GetBackColour() const;
    void SetBackColour(uint32_t colour);

    // Process entries 0 to 15; other indices read 0 and write nothing.
    uint16_t GetKind(int16_t i) const;
    void SetKind(int16_t i, uint16_t kind);
    uint32_t GetProcessNumber(int16_t i) const;
    void SetProcessNumber(int16_t i, uint32_t number);
    double GetPower(int16_t i) const;
    void SetPower(int16_t i, double power);
    double GetSpeed(int16_t i) const;
    void SetSpeed(int16_t i, double speed);
    double GetFrequency(int16_t i) const;
    void SetFrequency(int16_t i, double frequency);
    uint16_t GetUnit(int16_t i) const;
    void SetUnit(int16_t i, uint16_t unit);
    uint16_t GetPasses(int16_t i) const;
    void SetPasses(int16_t i, uint16_t passes);
    uint8_t GetAirAssist(int16_t i) const;
    void SetAirAssist(int16_t i, uint8_t air);
    double GetCorrLimit(int16_t i) const;
    void SetCorrLimit(int16_t i, double limit);

    const std::array<uint8_t, kRecordSize>& GetBuffer() const { return m_buffer; }

private:
    class Lock;
    // What the buffer holds, so that a save finds its record again.
    enum class Identity { Unknown, Free, Named };

    // Under a lock: reopens the file when its name now stands for another one and takes the
    // length; false when the file cannot be reached.
    bool Refresh();
    // Under a lock: the index of the record the buffer stands for, -1 when it is gone.
    int32_t Locate() const;
    ZD_String NameOnDisk(int32_t index) const;
    void TakeIdentity();
    bool WriteRecord(int32_t index);
    // Makes `index` current, reading it with up to `most` - 1 records after it as one run (a
    // move other than a listing's next step reads its record alone).
    void ReadRun(int32_t index, int32_t most);
    void DropRun() { m_runCount = 0; }

    ZD_String GetTextField(int offset, int size) const;
    void SetTextField(int offset, int size, const ZD_String& text);
    int32_t SeekEnd() const;
    // Offset of field `offset` of process entry i; -1 outside 0 to 15.
    static int ProcessField(int16_t i, int offset);

    std::array<uint8_t, kRecordSize> m_buffer{};
    int32_t m_index = 0;
    ZD_String m_fileName;
    int m_fd = -1;
    int m_folderFd = -1; // the lock
    int64_t m_position = -1;
    int32_t m_length = 0;
    Identity m_identity = Identity::Unknown;
    ZD_String m_identityName;
    // The records of the current listing's run, from record m_runFirst on.
    std::vector<uint8_t> m_run;
    int32_t m_runFirst = 0;
    int32_t m_runCount = 0;
};
