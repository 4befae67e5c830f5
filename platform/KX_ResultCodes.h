#pragma once

#include "platform/AllDistinct.h"

#include <array>
#include <cstdint>

// Every code that a KX_Exception of the manager carries, with the language keys it is thrown
// with (section ERRORS, INFOS for kInformation). A code without keys is thrown without one, or
// with a text that is shown as it stands. The codes are shown to the operator and written to
// ZIVO.log, so a code keeps its number; a new one takes a number that no row uses.
//
// Each row: X(name, code, keys...).
#define KX_RESULT_CODES(X)                                                                         \
    /* A poll failure reported without closing the link. */                                        \
    X(kKeepOpen, -7)                                                                               \
    /* Connection and transmission. */                                                             \
    X(kInitCom, -200, "E_INIT_COM_FAILED")                                                         \
    X(kCheckConnection, -201, "E_CHECK_CONNECTION_FAILED")                                         \
    X(kTransInProgress, -202, "E_TRANS_IN_PROGRESS")                                               \
    X(kConnectionBroken, -204, "E_CONNECTION_BROKEN")                                              \
    /* The operator chose no settings file to import. */                                           \
    X(kImportCancelled, -217)                                                                      \
    X(kSwitchCom, -218, "E_SWITCH_COM_FAILED")                                                     \
    /* The chosen settings file could not be read or copied. */                                    \
    X(kImportFailed, -219, "E_IMPORT_SETTINGS_FAILED")                                             \
    X(kInvalidState, -250, "E_INVALID_TRANSMISSION_STATE")                                         \
    X(kNotReady, -251, "E_CONNECTION_NOT_READY")                                                   \
    X(kSendRefused, -252, "E_SEND_DATA_FAILED")                                                    \
    X(kLineTooLong, -260, "E_RASTER_LINE_TOO_LONG")                                                \
    /* Firmware and parameter download. */                                                         \
    X(kDownloadCancelled, -300)                                                                    \
    X(kFirmwareFileOpen, -301, "E_DOWNLOAD_FAILED")                                                \
    X(kBootRefused, -302, "E_DOWNLOAD_FAILED")                                                     \
    X(kBootStatus4, -303)                                                                          \
    X(kBootStatus3or5, -304)                                                                       \
    X(kRamNotCleared, -305)                                                                        \
    X(kFirmwareFileDamaged, -306, "E_DOWNLOAD_FAILED")                                             \
    X(kRefusedName, -307, "E_DOWNLOAD_FAILED")                                                     \
    X(kBadAddress, -308, "E_DOWNLOAD_FAILED")                                                      \
    X(kFlashNotPrepared, -309, "E_DOWNLOAD_FAILED")                                                \
    /* A job file and its data file. */                                                            \
    X(kJobOpen, -800, "E_OPEN_DATA_FILE_FAILED", "E_JOB_FILE_NAME")                                \
    X(kJobRead, -801, "E_READ_DATA_FILE_FAILED")                                                   \
    X(kJobFormat, -802, "E_WRONG_FILE_FORMAT", "E_JOB_RECORD_OUT_OF_RANGE")                        \
    X(kJobCompression, -803, "E_COMPRESSION_NOT_SUPPORTED")                                        \
    /* The engraver's information. */                                                              \
    X(kSendQuery, -806, "E_SEND_QUERY_FAILED")                                                     \
    X(kGetInfo, -807, "E_GET_INFO_FAILED")                                                         \
    /* A job's raster image; a line outside it is named by a text of its own. */                   \
    X(kImageSource, -900, "loader is NULL", "unsupported color depth")                             \
    X(kImageDepth, -901, "color depth not valid")                                                  \
    X(kImageLine, -902)                                                                            \
    /* The plate and its files; -903 and -905 carry texts that are shown as they stand. */         \
    X(kNullJob, -903)                                                                              \
    X(kPlateFileUnreadable, -904, "E_PLATE_FILE_OPEN")                                             \
    X(kCopyFailed, -905)                                                                           \
    X(kPlateFileDamaged, -906, "E_PLATE_FILE_DAMAGED")                                             \
    X(kPlateFileNotSaved, -907, "E_PLATE_FILE_SAVE")                                               \
    /* An information, not an error: shown without its code. */                                    \
    X(kInformation, -997, "I_TRANS_NO_JOBS", "I_TRANS_DIFF_JOBS", "I_ONLY_GRAVE_ALLOWED",          \
      "I_ROTARY_DIAMETER_INVALID")                                                                 \
    /* No plate document, or no command streams. */                                                \
    X(kNoStreams, -998, "E_NO_PLATTE_FOUND", "E_INVALID_TRANSMISSION_STATE")                       \
    /* A KX_Exception made without a code. */                                                      \
    X(kDefault, -999, "E_OUT_OF_MEMORY", "E_DOWNLOAD_FAILED", "E_CUTLINE_DISRUPTION_STALLED")

namespace kx_code {

#define KX_RESULT_CODE_ENUMERATOR(name, code, ...) name = code,
enum Code : int16_t { KX_RESULT_CODES(KX_RESULT_CODE_ENUMERATOR) };
#undef KX_RESULT_CODE_ENUMERATOR

inline constexpr size_t kMaxKeys = 4;

struct Row {
    Code code;
    const char* name;
    std::array<const char*, kMaxKeys> keys; // nullptr after the last
};

#define KX_RESULT_CODE_ROW(name, code, ...) Row{name, #name, {__VA_ARGS__}},
inline constexpr Row kRows[] = {KX_RESULT_CODES(KX_RESULT_CODE_ROW)};
#undef KX_RESULT_CODE_ROW

#define KX_RESULT_CODE_VALUE(name, code, ...) code,
inline constexpr int16_t kCodes[] = {KX_RESULT_CODES(KX_RESULT_CODE_VALUE)};
#undef KX_RESULT_CODE_VALUE

static_assert(platform::AllDistinct(kCodes), "two result codes share a number");

} // namespace kx_code

#undef KX_RESULT_CODES
