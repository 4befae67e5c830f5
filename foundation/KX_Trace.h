#pragma once

#include <string>

// Trace switches: named channels whose on/off word lives in HKEY_LOCAL_MACHINE\SOFTWARE\Zelk\Trace.
// A missing value is written as "ON" and counts as on; so does any word found inside
// "ON JA YES 1 TRUE WAHR ENABLED" (after trimming and upper-casing).
bool IsTraceOn(const std::string& channel);

// The five channels, evaluated once at program start.
struct KX_TraceSwitches {
    bool standard = false;
    bool vWindows = false;
    bool wrapper = false;
    bool database = false;
    bool exDatabase = false;

    static KX_TraceSwitches Evaluate();
};

// The switches of this run (all off until KX_EvaluateTraceSwitches ran).
const KX_TraceSwitches& KX_GetTraceSwitches();
void KX_EvaluateTraceSwitches();
