#pragma once

#include "platform/Object.h"

#include <cstdint>
#include <string>

class KX_Job;

// What the job log keeps of a sent job, copied when the plate has been sent, so that the job
// may go before its log record is written.
class KX_JobLogInfo : public platform::CObject {
public:
    explicit KX_JobLogInfo(const KX_Job& job);
    ~KX_JobLogInfo() override = default;

    std::string GetName() const { return m_name; }
    std::string GetNumber() const { return m_number; }
    std::string GetFile() const { return m_file; }
    int32_t GetProcess() const { return m_process; }
    // The pitch in thousandths of an inch.
    float GetResolution() const { return m_resolution; }
    // Square millimetres.
    int32_t GetArea() const { return m_area; }

private:
    std::string m_name;
    std::string m_number;
    std::string m_file;
    int32_t m_process;
    float m_resolution;
    int32_t m_area;
};
