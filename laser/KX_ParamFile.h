#pragma once

#include "laser/KX_FirmwareText.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Parameter text files of the engraver: one command a line, everything from the first '@' on a
// comment. "PS<id>,<value>" sets a parameter, "FR" ends the download of parameters. A "PS" line
// whose id or value part is empty is skipped, as are empty lines and lines of any other command.
// An id or value that is no number is refused: such a line would otherwise set a parameter to 0.
//
// Failures: KX_ParamFile::Load throws KX_Exception -301 when the file cannot be read and -306
// (key "E_DOWNLOAD_FAILED", detail naming the file and line) when a line is refused.

struct KX_ParamCommand {
    enum Kind { SetParam, EndDownload };
    Kind kind = SetParam;
    uint8_t id = 0;
    uint32_t value = 0;
    uint64_t endOffset = 0; // file bytes read once this command's line is done
};

// One line (without its line end). Returns "" when it is good or skipped (`has` tells which);
// otherwise the fault.
std::string KX_ParseParamLine(std::string_view line, KX_ParamCommand& out, bool& has);

class KX_ParamFile {
public:
    static KX_ParamFile Load(const std::string& path);
    static KX_ParamFile Parse(const std::string& text, const std::string& name);

    const std::string& GetPath() const { return m_path; }
    uint64_t GetLength() const { return m_length; }
    const std::vector<KX_ParamCommand>& GetCommands() const { return m_commands; }

private:
    std::string m_path;
    uint64_t m_length = 0;
    std::vector<KX_ParamCommand> m_commands;
};
