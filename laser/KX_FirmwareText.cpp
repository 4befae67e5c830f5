/*
 * Reads a firmware text file whole and walks it line by line, turning a failed read, or a line the
 * caller's callback refuses, into a KX_Exception that names the file and, for a refused line, its
 * line number.
 */
#include "laser/KX_FirmwareText.h"

#include "foundation/KX_Exception.h"
#include "platform/WholeFile.h"

std::string KX_ReadFirmwareText(const std::string& path) {
    std::string text;
    if (platform::ReadWholeFile(path, text) != platform::FileRead::Ok)
        throw KX_Exception(kx_code::kFirmwareFileOpen, "E_DOWNLOAD_FAILED", path);
    return text;
}

void KX_ForEachFirmwareLine(
    const std::string& text, const std::string& name,
    const std::function<std::string(std::string_view line, uint64_t next)>& take) {
    size_t start = 0;
    // The loop ends once start reaches the text's size, so empty text yields no lines and a final
    // '\n' yields no empty last line. A last line without '\n' is still handed over, with next
    // equal to the text's size.
    for (int number = 1; start < text.size(); ++number) {
        const size_t end = text.find('\n', start);
        const size_t next = end == std::string::npos ? text.size() : end + 1;
        const std::string_view line(text.data() + start,
                                    (end == std::string::npos ? text.size() : end) - start);
        const std::string fault = take(line, next);
        if (!fault.empty())
            throw KX_Exception(kx_code::kFirmwareFileDamaged, "E_DOWNLOAD_FAILED",
                               name + ", line " + std::to_string(number) + ": " + fault);
        start = next;
    }
}
