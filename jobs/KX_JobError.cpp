/*
 * Builds the job error; what() reads as key then code, e.g. "E_OPEN_DATA_FILE_FAILED (-800)".
 */
#include "jobs/KX_JobError.h"

#include <utility>

KX_JobError::KX_JobError(int16_t code, std::string key)
    : std::runtime_error(key + " (" + std::to_string(code) + ")"), m_code(code),
      m_key(std::move(key)) {}
