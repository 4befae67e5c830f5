#pragma once

#include "SettingsEnv.h"
#include "settings/KX_Catalogue.h"
#include "settings/KX_Settings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kxtest {

using Bytes = std::vector<unsigned char>;

// "1B 2C 0A" to bytes.
Bytes Hex(const std::string& text);
std::string ToHex(const Bytes& bytes);

// A settings holder over test folders with one engraver type (759 x 444 mm, 25.4 micrometre
// steps), loaded and ready; the protocol type and the stream's process-wide state are restored
// when it goes.
class OutputEnv {
public:
    // `moreSettings`: further lines of [AdvancedSetup], then any further sections.
    explicit OutputEnv(const std::string& moreSettings = "");
    ~OutputEnv();

    KX_Settings& Settings() { return *m_settings; }

private:
    SettingsEnv m_env;
    std::unique_ptr<KX_Catalogue> m_catalogue;
    std::unique_ptr<KX_Settings> m_settings;
};

} // namespace kxtest
