#pragma once

#include <cstdint>

// What reading a job fails with: the code of the KX_Exception thrown and the message key (a
// section ERRORS key of the language file) it carries.
namespace kx_job {

enum Error : int16_t {
    // The job file and its data file, their loader and the job's data file name.
    kErrOpen = -800,        // kKeyOpenDataFile; kKeyFileName for a name that is not bare
    kErrRead = -801,        // kKeyReadDataFile
    kErrFormat = -802,      // kKeyWrongFormat; kKeyOutOfRange for a value outside its field
    kErrCompression = -803, // kKeyCompression
    // The raster image over a data file. Their texts name the fault for the log; they are no
    // message keys.
    kErrImageSource = -900, // no data file, or one of more than one bit a pixel
    kErrImageDepth = -901,  // an image row of another depth than 2, 4 or 8 bits
    kErrImageLine = -902,   // a line outside the image
};

inline constexpr const char* kKeyOpenDataFile = "E_OPEN_DATA_FILE_FAILED";
inline constexpr const char* kKeyFileName = "E_JOB_FILE_NAME";
inline constexpr const char* kKeyReadDataFile = "E_READ_DATA_FILE_FAILED";
inline constexpr const char* kKeyWrongFormat = "E_WRONG_FILE_FORMAT";
inline constexpr const char* kKeyOutOfRange = "E_JOB_RECORD_OUT_OF_RANGE";
inline constexpr const char* kKeyCompression = "E_COMPRESSION_NOT_SUPPORTED";

} // namespace kx_job
