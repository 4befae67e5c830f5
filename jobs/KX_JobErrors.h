#pragma once

// The message keys (section ERRORS of the language file) that reading a job fails with; the codes
// are kx_code::kJobOpen, kJobRead, kJobFormat and kJobCompression.
namespace kx_job {

inline constexpr const char* kKeyOpenDataFile = "E_OPEN_DATA_FILE_FAILED";
inline constexpr const char* kKeyFileName = "E_JOB_FILE_NAME";
inline constexpr const char* kKeyReadDataFile = "E_READ_DATA_FILE_FAILED";
inline constexpr const char* kKeyWrongFormat = "E_WRONG_FILE_FORMAT";
inline constexpr const char* kKeyOutOfRange = "E_JOB_RECORD_OUT_OF_RANGE";
inline constexpr const char* kKeyCompression = "E_COMPRESSION_NOT_SUPPORTED";

} // namespace kx_job
