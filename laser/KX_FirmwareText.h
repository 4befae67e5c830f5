#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// What the firmware's text files (Intel HEX images, parameter files) share: how they are read
// and how a refused line is reported.

// The file's whole text; a file that cannot be read throws KX_Exception kx_code::kFirmwareFileOpen
// ("E_DOWNLOAD_FAILED", the path as detail).
std::string KX_ReadFirmwareText(const std::string& path);

// Hands every line of `text` (without its line end) to `take` with its number (from 1) and the
// offset just past its line end. A fault that `take` returns (non-empty) throws KX_Exception
// kx_code::kFirmwareFileDamaged ("E_DOWNLOAD_FAILED", "<name>, line <n>: <fault>") and ends the
// walk.
void KX_ForEachFirmwareLine(
    const std::string& text, const std::string& name,
    const std::function<std::string(std::string_view line, uint64_t next)>& take);
