#pragma once

#include <string>
#include <vector>

class KX_Settings;

// The spool, work and archive folders of the settings. An empty or missing path is given a folder
// of the user's own, below $XDG_DATA_HOME/korvex/ (else .local/share/korvex/ in
// platform::HomeFolder()), which is created and written back to the settings file; a path that is
// set is left as it is and only checked.
namespace KX_UserFolders {

// The user's data folder of the manager, ending in '/'.
std::string DataHome();

// The folder where the user's plate files go unless they choose another: "Plates/" in DataHome(),
// created when missing; ends in '/'.
std::string PlateFolder();

// Fills empty paths and checks every folder. Returns one sentence per folder that is missing or
// cannot be written, naming it; empty when all three can be used.
std::vector<std::string> Prepare(KX_Settings& settings, const char* settingsFile);

} // namespace KX_UserFolders
