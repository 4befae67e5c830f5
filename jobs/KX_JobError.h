#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// The error of the job files, raster rows and data file reader: a 16-bit code and the language
// key (section ERRORS) that names it. Thrown by value, caught by reference. It carries exactly
// what the manager's own exception carries, so a catch site reports it the same way.
class KX_JobError : public std::runtime_error {
public:
    KX_JobError(int16_t code, std::string key);

    int16_t GetCode() const { return m_code; }
    const std::string& GetKey() const { return m_key; }

private:
    int16_t m_code;
    std::string m_key;
};

// Codes and keys of the job data file and the raster image.
namespace kxjoberr {
inline constexpr int16_t OpenFailed = -800;  // "E_OPEN_DATA_FILE_FAILED"
inline constexpr int16_t ReadFailed = -801;  // "E_READ_DATA_FILE_FAILED"
inline constexpr int16_t WrongFormat = -802; // "E_WRONG_FILE_FORMAT"
inline constexpr int16_t Compressed = -803;  // "E_COMPRESSION_NOT_SUPPORTED"
inline constexpr int16_t NoLoader = -900;    // raster image without a usable data file
inline constexpr int16_t BadDepth = -901;    // "color depth not valid"
inline constexpr int16_t BadLine = -902;     // "invalid line specified - ..."
} // namespace kxjoberr
