#pragma once

#include "components/store/Qardo.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace storetest {

// The job log's state buffer: 327,680 bytes, 40 cache slots.
constexpr size_t kJobLogStateBytes = 327680;
constexpr uint16_t kJobLogSlots = 40;
inline const char* kJobLogPassword = "Kx#Log2024pw";

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using StateBuffer = std::unique_ptr<void, FreeDeleter>;

inline StateBuffer NewState(size_t bytes = kJobLogStateBytes) {
    return StateBuffer(std::malloc(bytes));
}

// An open volume, database and table of the job log's kind; closes them in the job log's order.
struct OpenLog {
    uint16_t volume = 0;
    StateBuffer state;
    QardoTable* table = nullptr;
    int16_t openStatus = -1;

    OpenLog(const std::string& path, const char* password = kJobLogPassword, uint8_t flags = 0,
            uint16_t slots = kJobLogSlots);
    ~OpenLog();
    OpenLog(const OpenLog&) = delete;
    OpenLog& operator=(const OpenLog&) = delete;
    bool ok() const { return openStatus == 0 && table; }
    void* db() const { return state.get(); }
};

// Writes one record of the given text fields with ids 0, 1, ... as the job log does.
bool WriteTextRecord(const OpenLog& log, const std::vector<std::string>& texts);
// Reads every text field (ids 0..n-1) of record i as the job log does.
std::vector<std::string> ReadTextRecord(const OpenLog& log, uint32_t i, int fields = 8);
// The whole data of the first field with that id in record i ("<none>" when there is none).
std::string ReadField(const OpenLog& log, uint32_t i, uint8_t id);

} // namespace storetest
