#pragma once

#include "laser/KX_IntelHex.h"
#include "laser/KX_ParamFile.h"
#include "laser/KX_UpdateDescription.h"

#include <string>
#include <vector>

class KX_Trans;

// One firmware update from a description file, in the order the engraver's protocol type needs.
// Prepare reads the description and checks every file it lists, so that a damaged, missing or
// refused file stops the update before anything is sent to the engraver; Run then drives the
// controller: download mode, firmware files, parameter files, boot files, RAM clear and flash.
//
// Ownership: the controller stays the caller's and must outlive the update.
// Failures: both throw KX_Exception; after a failure of Run the caller ends the update with
// KX_Trans::EndFirmwareUpdate (code -300 is the operator's Cancel).
class KX_FirmwareUpdate {
public:
    // Whether the engraver speaks protocol type 4: it takes the files over the open connection.
    KX_FirmwareUpdate(KX_Trans& trans, bool type4);

    void Prepare(const std::string& descriptionPath);
    void Run();

    struct File {
        std::string name; // as listed, upper-cased
        KX_UpdateDescription::Kind kind = KX_UpdateDescription::Firmware;
        KX_HexFile hex;     // firmware and boot files
        KX_ParamFile param; // parameter files
    };
    const std::vector<File>& GetFiles() const { return m_files; }
    const KX_UpdateDescription& GetDescription() const { return m_description; }

private:
    KX_Trans& m_trans;
    bool m_type4;
    KX_UpdateDescription m_description;
    std::vector<File> m_files;
    bool m_prepared = false;
};
