/*
 * Builds the job-log-shaped fixture that the store tests share. OpenLog's constructor initialises
 * the library, opens the volume, then opens the database inside its own malloc'd state buffer,
 * then opens the table, creating the table only when none exists and no flags were given; the
 * destructor undoes these steps in reverse. Each record helper reads or writes one record through
 * that same state buffer and closes the record before returning, so no call leaves a record open
 * for the next one.
 */
#include "StoreTestSupport.h"

#include <gtest/gtest.h>

namespace storetest {

OpenLog::OpenLog(const std::string& path, const char* password, uint8_t flags, uint16_t slots)
    : state(NewState()) {
    // A failure before the database opens sets openStatus to QARDO_E_IO and volume to the sentinel
    // 0xFFFF, so ok() is false and the destructor skips QardoCloseVolume.
    if (QardoInit() != 0 || QardoOpenVolume(path.c_str(), &volume) != 0) {
        openStatus = QARDO_E_IO;
        volume = 0xFFFF;
        return;
    }
    openStatus = QardoOpenDatabase(volume, "KORVEXLOG", password, flags, slots, db());
    // A read-only open still goes on to open the table, but ok() stays false because openStatus is
    // not 0.
    if (openStatus != 0 && openStatus != QARDO_READ_ONLY_OPEN)
        return;
    table = QardoOpenTable(0, db());
    // Only an open with flags 0 creates a missing table; with any flag set, table stays null and
    // ok() is false.
    if (!table && !flags)
        table = QardoCreateTable("KXLOGJOB", nullptr, db());
}

OpenLog::~OpenLog() {
    if (table)
        QardoCloseTable(table, db());
    QardoCloseDatabase(db());
    if (volume != 0xFFFF)
        QardoCloseVolume(volume);
    QardoExit();
}

bool WriteTextRecord(const OpenLog& log, const std::vector<std::string>& texts) {
    uint32_t number = 0;
    QardoRecord* record = QardoNewRecord(log.table, &number, log.db());
    if (!record)
        return false;
    for (size_t id = 0; id < texts.size(); ++id) {
        QardoField* field = QardoAddField(record, QARDO_FIELD_TEXT, uint8_t(id),
                                          uint32_t(texts[id].size()), log.db());
        if (field) {
            QardoSetFieldValue(field, QARDO_FIELD_TEXT, texts[id].c_str(), log.db());
            QardoReleaseField(field, 1, log.db());
        }
    }
    return QardoCloseRecord(record, 1, log.table, log.db()) == 0;
}

std::vector<std::string> ReadTextRecord(const OpenLog& log, uint32_t i, int fields) {
    std::vector<std::string> out;
    QardoRecord* record = QardoReadRecord(i, log.table, log.db());
    if (!record)
        return out;
    for (int id = 0; id < fields; ++id) {
        char buffer[500] = {};
        QardoField* field = QardoFindField(record, uint8_t(id), log.db());
        // The size is read before field is checked; a size of 500 or more yields an empty string
        // rather than a cut one, since the buffer's last byte must stay zero.
        uint16_t size = QardoGetFieldSize(field, log.db());
        if (field && size < sizeof buffer)
            QardoGetFieldValue(field, QARDO_FIELD_TEXT, buffer, log.db());
        QardoReleaseField(field, 0, log.db());
        out.emplace_back(buffer, size < sizeof buffer ? size : 0);
    }
    QardoCloseRecord(record, 0, log.table, log.db());
    return out;
}

std::string ReadField(const OpenLog& log, uint32_t i, uint8_t id) {
    QardoRecord* record = QardoReadRecord(i, log.table, log.db());
    if (!record)
        return "<none>";
    QardoField* field = QardoFindField(record, id, log.db());
    std::string out = "<none>";
    if (field) {
        // The string is sized from the field first, so QardoGetFieldValue fills the string's own
        // storage; the field's own type is passed rather than QARDO_FIELD_TEXT.
        out.assign(QardoGetFieldSize(field, log.db()), '\0');
        QardoGetFieldValue(field, QardoGetFieldType(field), out.data(), log.db());
    }
    QardoCloseRecord(record, 0, log.table, log.db());
    return out;
}

} // namespace storetest
