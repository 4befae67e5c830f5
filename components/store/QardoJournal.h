#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The rollback journal of a volume file ("<volume>-journal"): before a block that the volume held
// at its last commit is overwritten, its old bytes go to the journal and reach the disk. A commit
// syncs the volume and then deletes the journal; a journal found at open is rolled back. So after
// a crash a volume holds what it held at a commit, never a mix.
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
    // Called once the volume is synced: the journal goes and `size` is the committed size.
    int16_t Commit(uint64_t size);
    // Lets go of the journal file; one left behind is rolled back at the next open.
    void Detach();
    // The volume's size at the last commit: blocks from there on are new since then.
    uint64_t CommittedSize() const { return m_committed; }

    // Rolls a volume back from a journal left behind: 0 when there was none or it was applied,
    // -1003 when it could not be applied.
    static int16_t Recover(const std::string& volumePath, int volumeFd);
    static std::string PathOf(const std::string& volumePath) { return volumePath + "-journal"; }

private:
    // Forgets the entries written since the last good sync: their blocks are journaled again.
    void DropUnsynced();
    // Closes and deletes a journal that no overwritten block depends on.
    void Drop();

    std::string m_path;
    int m_volumeFd = -1;
    int m_fd = -1;
    bool m_unsynced = false;     // header or entries written since the last sync
    bool m_folderSynced = false; // the journal's directory entry has reached the disk
    bool m_stale = false;        // a journal of a committed transaction may still lie there
    uint64_t m_committed = 0;
    uint64_t m_end = 0;       // end of the last whole entry
    uint64_t m_syncedEnd = 0; // end of what the last good sync covered; 0: nothing synced yet
    std::vector<bool> m_saved;
    std::vector<uint32_t> m_unsyncedBlocks; // saved since the last good sync
};
