/*
 * Takes a snapshot of a sent job's log fields when constructed; later changes to the job do not
 * reach it.
 */
#include "jobs/KX_JobLogInfo.h"

#include "jobs/KX_Job.h"

KX_JobLogInfo::KX_JobLogInfo(const KX_Job& job)
    : m_name(job.GetName()), m_number(job.GetNumber()), m_file(job.GetDataFileName()),
      m_process(job.GetProcess()), m_resolution(job.GetResIndex()), m_area(job.GetAreaSquareMm()) {}
