#pragma once

#include <string>

// The standard save-file dialog used to pick a folder: pre-filled with "tst.tsf"; the folder of
// the confirmed file name, ending in '/'. False when the user cancelled.
bool KX_ChooseDirectoryDialog(const std::string& title, std::string& folder);
