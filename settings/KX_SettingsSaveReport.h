#pragma once

class KX_Settings;

// Saves the settings and, when a file could not be written, tells the user which file and why
// (error box): a change that is not in the file is lost at the next start. True when saved.
bool KX_SaveSettingsReporting(KX_Settings& settings, const char* file);
