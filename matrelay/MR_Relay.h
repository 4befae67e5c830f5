#pragma once

#include "matrelay/MR_Wire.h"

#include <cstdint>
#include <functional>

class MR_MaterialLibrary;

// Serves the print driver's requests with the material library, one at a time: names and laser
// parameters go to the driver's ini file KORVEX95.INI [ThunkStuff] (a bare name: the Windows
// directory), a dialog's choice goes back to the client as a Select. Holds no state between
// requests. A request whose library or export is missing does nothing; so does an unknown
// message. Qt-free, apart from what the library's dialogs bring with them.
class MR_Relay {
public:
    static constexpr const char* kDriverIni = "KORVEX95.INI";
    static constexpr const char* kSection = "ThunkStuff";

    // The Done results.
    static constexpr int64_t kDone = 0;
    // A key of the driver's ini file could not be written; the others may have been.
    static constexpr int64_t kWriteFailed = -1;

    using SelectSink = std::function<void(const mr_wire::Select&)>;

    // The library is borrowed and must outlive the relay.
    explicit MR_Relay(const MR_MaterialLibrary& library) : m_library(library) {}

    // Serves one request; `select` receives what the driver's dialog is to show. Returns the
    // result of the request's Done frame.
    int64_t Serve(const mr_wire::Request& request, const SelectSink& select);

private:
    int64_t MaterialDialog(const SelectSink& select);
    int64_t SizeDialog(const SelectSink& select);
    int64_t OpenDatabase();
    int64_t CloseDatabase();
    int64_t FirstNameAndCount();
    int64_t NameByIndex(uint16_t index);
    int64_t LaserParameters();

    const MR_MaterialLibrary& m_library;
};
