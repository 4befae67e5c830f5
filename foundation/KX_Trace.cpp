/*
 * Decides trace channels from words stored in the registry and keeps one process-wide set of
 * switches. IsTraceOn opens the Trace key afresh on each call and may write the default word into
 * it. The switches live in a function-local static, so KX_GetTraceSwitches hands out a reference
 * that stays valid and reflects each later KX_EvaluateTraceSwitches.
 */
#include "foundation/KX_Trace.h"

#include "foundation/KX_RegKey.h"

#include <algorithm>
#include <cctype>

namespace {

const char* const kOnWords = "ON JA YES 1 TRUE WAHR ENABLED";
const char* const kDefaultWord = "ON";

KX_TraceSwitches& Switches() {
    static KX_TraceSwitches switches;
    return switches;
}

std::string Trimmed(std::string text) {
    auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), blank));
    text.erase(std::find_if_not(text.rbegin(), text.rend(), blank).base(), text.end());
    return text;
}

} // namespace

bool IsTraceOn(const std::string& channel) {
    KX_ProductRegKey key("Trace");
    std::string word = key.GetString(channel);
    if (word.empty()) {
        word = kDefaultWord;
        key.SetString(channel, word);
    }
    // Blank words pass the empty check above. "  " trims to the empty text, which find locates at
    // position 0, so it counts as on; "off" becomes "OFF" and is not found, so it counts as off.
    word = Trimmed(word);
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    // A word found anywhere in the list counts, so "ES" or "RUE" are on as well.
    return std::string(kOnWords).find(word) != std::string::npos;
}

KX_TraceSwitches KX_TraceSwitches::Evaluate() {
    KX_TraceSwitches s;
    s.standard = IsTraceOn("Standard");
    s.vWindows = IsTraceOn("VWindows");
    s.wrapper = IsTraceOn("Wrapper");
    s.database = IsTraceOn("Database");
    s.exDatabase = IsTraceOn("ExDatabase");
    return s;
}

const KX_TraceSwitches& KX_GetTraceSwitches() {
    return Switches();
}

void KX_EvaluateTraceSwitches() {
    Switches() = KX_TraceSwitches::Evaluate();
}
