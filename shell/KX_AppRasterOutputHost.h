#pragma once

#include "laser/KX_RasterOutputHost.h"

// What the raster output engine reaches of the running application: the network message, the
// main frame's poll timer and repaints, the plate views. The job log of a run and the jobs'
// vector output come with their own parts; until then they do what the neutral host does.
class KX_AppRasterOutputHost : public KX_RasterOutputHost {
public:
    void WriteNetMessage(const std::string& infosKey) override;
    void RestorePollTimer() override;
    void RepaintMainWindow() override;
};
