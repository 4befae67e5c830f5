#pragma once

#include "laser/KX_RasterOutputHost.h"
#include "settings/KX_Settings.h"
#include "vectors/KX_JobVectors.h"

// The raster output engine's host as the application installs it, over the test's settings:
// the jobs' contours and cut lines are written after the plate's passes. Installed while it
// lives.
class AppVectorHost : public KX_RasterOutputHost {
public:
    explicit AppVectorHost(const KX_Settings& settings) : m_settings(settings) { Install(this); }
    ~AppVectorHost() override { Install(nullptr); }
    AppVectorHost(const AppVectorHost&) = delete;
    AppVectorHost& operator=(const AppVectorHost&) = delete;
    void OutputVectors(KX_Job& job, CPlatteDoc& document, KX_LaserStreamBase& stream) override {
        KX_JobVectors(stream, document, m_settings).OutputVectors(job);
    }
    bool MayWriteVectors(const KX_Job& job) const override {
        return KX_JobVectors::MayWriteVectors(job);
    }

private:
    const KX_Settings& m_settings;
};
