#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// The rollback journal of a volume file ("<volume>-journal"): before a block that the volume held
// at its last commit is overwritten, its old bytes go to the journal and reach the disk. A commit
// adds a commit entry (the volume's new size and a check of every block written since the last
// commit) with the old bytes of the blocks it overwrites, syncs the journal once, then writes
// and syncs the volume. A journal found at open keeps its last commit when the volume holds
// every block that commit names, and is rolled back to the commit before otherwise; entries of
// a transaction after it are rolled back. So after a crash a volume holds what it held at a
// commit, never a mix. Transactions follow each other in the journal, which is deleted once it
// has grown past a limit, and at a close with nothing left uncommitted.
class QardoJournal {
public:
    QardoJournal() = default;
    QardoJournal(const QardoJournal&) = delete;
    QardoJournal& operator=(const QardoJournal&) = delete;
    ~QardoJournal();

    void Attach(const std::string& volumePath, int volumeFd, uint64_t committedSize);
    // Makes the old bytes of these physical blocks safe before they are overwritten: 0, or -1003
    // when the journal cannot be written (the blocks must not be written then).
    int16_t Protect(const uint32_t* blocks, size_t count);
    // Whether the old bytes of this block are in the journal for the running transaction.
    bool IsSaved(uint32_t block) const { return block >= m_saved.size() || m_saved[block]; }
    // A block was written (or will be at the commit) with these bytes.
    void NoteWritten(uint32_t block, const unsigned char* image);
    // The first half of a commit: the old bytes of the blocks `overwrite` that are not saved yet
    // and the commit entry for a volume of `size` bytes reach the journal with one sync. 0, or
    // -1003 (nothing of it counts then, and it may be tried again).
    int16_t PrepareCommit(const uint32_t* overwrite, size_t count, uint64_t size);
    // Takes back the commit entry of a commit whose overwrites could not be written (a full
    // disk): the next commit writes a new one. False when it cannot be taken back.
    bool WithdrawCommit();
    // The second half, once the volume is synced: `size` is the committed size.
    void Commit(uint64_t size);
    // At a close with nothing uncommitted: the journal is no longer needed.
    void Remove();
    // Lets go of the journal file; one left behind is rolled back at the next open.
    void Detach();
    // The volume's size at the last commit: blocks from there on are new since then.
    uint64_t CommittedSize() const { return m_committed; }

    // Rolls a volume back from a journal left behind: 0 when there was none or it was applied,
    // -1003 when it could not be applied.
    static int16_t Recover(const std::string& volumePath, int volumeFd);
    static std::string PathOf(const std::string& volumePath) { return volumePath + "-journal"; }

private:
    // Opens the journal with its header when it is not open: 0 or -1003.
    int16_t Begin();
    // Writes one journal entry of old bytes at the end: 0 or -1003.
    int16_t AppendOldBytes(uint32_t block);
    // Syncs what was written since the last good sync: 0 or -1003.
    int16_t SyncEntries();
    // Forgets the entries written since the last good sync: their blocks are journaled again.
    void DropUnsynced();
    // Closes and deletes a journal that no overwritten block depends on.
    void Drop();

    std::string m_path;
    int m_volumeFd = -1;
    int m_fd = -1;
    bool m_unsynced = false;     // header or entries written since the last sync
    bool m_folderSynced = false; // the journal's directory entry has reached the disk
    uint64_t m_committed = 0;
    uint64_t m_end = 0;       // end of the last whole entry
    uint64_t m_syncedEnd = 0; // end of what the last good sync covered; 0: nothing synced yet
    uint64_t m_commitAt = 0;  // where the last commit entry begins
    std::vector<bool> m_saved;
    std::vector<uint32_t> m_unsyncedBlocks; // saved since the last good sync
    std::unordered_map<uint32_t, uint64_t>
        m_written; // block → check of its bytes, this transaction
};
