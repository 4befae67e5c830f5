#pragma once

#include "laser/KX_RasterOutputHost.h"

// What the raster output engine reaches of the running application: the network message, the
// main frame's poll timer, pending job log and repaints, the plate views, the plate's removal of
// flagged jobs and the jobs' vector output.
class KX_AppRasterOutputHost : public KX_RasterOutputHost {
public:
    void OutputVectors(KX_Job& job, CPlatteDoc& document, KX_LaserStreamBase& stream) override;
    bool MayWriteVectors(const KX_Job& job) const override;
    void AddPendingLogJob(KX_Job* job) override;
    void DropPendingLogJobs() override;
    void AddPartlyBurntLogJob(KX_Job* job, double share) override;
    void RemoveFlaggedJobs(CPlatteDoc& document) override;
    void WriteNetMessage(const std::string& infosKey) override;
    void RestorePollTimer() override;
    void RepaintMainWindow() override;
};
