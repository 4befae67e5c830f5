#pragma once

#include "laser/KX_RasterOutputHost.h"

// What the raster output engine reaches of the running application: the network message, the
// main frame's poll timer and repaints, the plate views and the jobs' vector output. The job log
// of a run comes with its own part; until then it does what the neutral host does.
class KX_AppRasterOutputHost : public KX_RasterOutputHost {
public:
    void OutputVectors(KX_Job& job, CPlatteDoc& document, KX_LaserStreamBase& stream) override;
    void WriteNetMessage(const std::string& infosKey) override;
    void RestorePollTimer() override;
    void RepaintMainWindow() override;
};
