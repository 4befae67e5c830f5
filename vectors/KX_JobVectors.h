#pragma once

class CPlatteDoc;
class KX_Job;
class KX_LaserStreamBase;
class KX_Settings;

// A job's vector work after the raster passes of its plate: the cutting contours of its design
// and, when its workpiece asks for it, the automatic cut line around it (circle, rectangle or
// the optimized polygon of a stamp). Borrows the stream, the document and the settings.
// Failures: stream errors and a rotary fixture of no diameter (KX_Exception -997) pass on; a
// material without a cutting process shows E_NO_DEFINED_COLOR_FOR_AUTOCUT and sends no autocut.
class KX_JobVectors {
public:
    KX_JobVectors(KX_LaserStreamBase& stream, CPlatteDoc& document, const KX_Settings& settings)
        : m_stream(stream), m_document(document), m_settings(settings) {}

    // Contours, then the autocut; marks a quick-print job (not auto-positioned) for removal from
    // the plate, frees its raster and marks its vector output done.
    void OutputVectors(KX_Job& job);
    // The automatic cut line alone.
    void OutputAutocut(KX_Job& job);
    // Whether OutputVectors may write vectors for the job: it has contours or an automatic cut
    // line (a material without a cutting process for them leaves them out when they come).
    static bool MayWriteVectors(const KX_Job& job);

private:
    KX_LaserStreamBase& m_stream;
    CPlatteDoc& m_document;
    const KX_Settings& m_settings;
};
