#pragma once

#include "foundation/KX_COORD.h"

#include <cstdint>
#include <string>

class CPlatteDoc;
class KX_Job;
class KX_LaserStreamBase;
class KX_Outline;
class KX_OutlineElement;
class KX_Settings;
class ZD_Process;

// Writes a job's vector contours into the laser command stream: for every contour of a cutting
// pen the pen's laser parameters, then its moves, pass by pass, with optional cut-line
// disruption (short bridges of reduced power that keep the cut part held). Contour points are
// design micrometres, mapped onto the job's place on the plate; polylines (the automatic cut
// line) hold plate micrometres already.
//
// Borrows the stream, the plate document and the settings for the duration of the output; the
// rotary fixture is the stream's (the one its run was started for).
// Failures: stream errors pass on; a rotary fixture of no diameter throws KX_Exception -997
// (I_ROTARY_DIAMETER_INVALID) before anything is written; a PPI process of frequency 0 is
// refused with a message naming the material and sends nothing; a disruption that does not
// advance cuts the rest of the segment at full power and leaves one line in ZIVO.log per plate.
class KX_OutlineOutput {
public:
    // Levels of the power table sent with every pen: off, bridge power, full power.
    enum PowerLevel : uint8_t { LevelOff = 0, LevelBridge = 1, LevelFull = 2, LevelCount = 3 };
    // Polygons end a group after this many points.
    static constexpr int kPolygonGroupPoints = 150;

    KX_OutlineOutput(KX_LaserStreamBase& stream, CPlatteDoc& document, const KX_Settings& settings);

    // The cutting contours of the outline, pen 1 to 16 in turn, each contour in array order.
    void OutputVectors(const KX_Outline& outline, const KX_Job& job);
    // The parameter block and the passes of one contour; nothing for a pen that is no cutting
    // process of the plate's material.
    void Output(const KX_OutlineElement& element, const KX_Job& job);

    void OutputLine(const KX_OutlineElement& element, const KX_Job& job, int32_t velocity);
    void OutputRectangle(const KX_OutlineElement& element, const KX_Job& job, int32_t velocity);
    void OutputPolygon(const KX_OutlineElement& element, const KX_Job& job, int32_t velocity);
    void OutputCircle(const KX_OutlineElement& element, const KX_Job& job, int32_t velocity);
    void OutputRotaryCircle(const KX_OutlineElement& element, const KX_Job& job, int32_t velocity);
    // Points in plate micrometres, cut in order without mapping.
    void OutputPolyline(const KX_OutlineElement& element, int32_t velocity);

    // Cuts from `from` to `to` leaving bridges: `run` micrometres have been cut at full power
    // since the last bridge, `spacing` is the full-power length between bridges, `bridge` a
    // bridge's length and `unfinished` what is left of a bridge from the previous segment (in
    // and out). Returns the run length at `to`.
    double CutWithDisruption(const KX_COORD& from, const KX_COORD& to, double run, double spacing,
                             double bridge, double& unfinished);

    // The design point on the plate: moved to the job's place, oriented, held inside the job's
    // rectangle and, on the rotary fixture, turned into rotary steps.
    KX_COORD PlatePoint(const KX_Job& job, const KX_COORD& point) const;
    static void ClampToJob(const KX_Job& job, KX_COORD& point);
    void ToRotarySteps(KX_COORD& point) const;

    // What a pen's process gives the output.
    static bool IsCuttingProcess(const ZD_Process& process);
    // The plate's velocity of the process, at most the maximum cut velocity.
    int32_t PenVelocity(const ZD_Process& process) const;
    // The power byte of the plate's conversion.
    static uint8_t PenPower(const ZD_Process& process);
    // Sends the three-level power table for full power `power`.
    void SendPowerTable(uint8_t power);
    // Sends the pulse spacing or the frequency of the process; false (and nothing sent) for a
    // PPI process whose spacing cannot be computed, after a message naming the material.
    bool SendFrequency(const ZD_Process& process);
    // The air-assist output switched for the process: 0 for none (and with protocol type 2 for
    // any output but 1).
    static int AirAssistOutput(const ZD_Process& process);

    // Disruption values shortened to a quarter of a contour of length `length` where longer.
    void ShortenedDisruption(double length, double& spacing, double& bridge) const;
    bool DisruptionOn() const { return m_disruption; }

    // Forgets that a stalled disruption was reported: the next plate reports again.
    static void BeginPlate();

private:
    // A cut to `to` from the current point: disrupted or a plain line.
    void Cut(KX_COORD& current, const KX_COORD& to, double& run, double spacing, double bridge,
             double& unfinished);
    void Line(const KX_COORD& to);
    void ReportStall();
    // Refuses a rotary fixture without a usable diameter (KX_Exception -997).
    void CheckRotary() const;

    KX_LaserStreamBase& m_stream;
    CPlatteDoc& m_document;
    const KX_Settings& m_settings;
    bool m_disruption;
    double m_gap;
    double m_width;
    float m_powerReduction;
    bool m_rotary;
    double m_rotaryDivisor;
    double m_stepSize;
    int32_t m_maxCutVelocity;
};
