#pragma once

#include "laser/KX_LaserStreamBase.h"
#include "laser/KX_TableHeight.h"

class KX_Settings;

// The command stream of the engraver with its motor step size: converts micrometres and
// velocities (1/10000 cm/s) to steps, limits moves to the working area and asks the operator
// before a focus move. The settings holder is not owned and must outlive the stream.
class KX_LaserStream : public KX_LaserStreamBase {
public:
    // The step size comes from the settings' engraver type.
    explicit KX_LaserStream(const KX_Settings& settings);
    ~KX_LaserStream() override = default;

    void SetLineVelocity(int32_t velocity, bool immediate) override;
    void SetVelocity(int32_t velocity, bool immediate) override;
    void SetMaxCutVelocity(int32_t velocity) override;
    // The point is limited to the working area in place; variant: a raster line's start.
    void LineTo(KX_COORD& point, bool lineStart) override;
    void LimitToWorkingArea(KX_COORD& point) const override;
    void MoveToXY(int32_t x, int32_t y) override;
    void MoveToLineStart(int32_t x, int32_t y) override;
    void RapidMove(const KX_COORD& point) override;
    // Asks the operator first; No writes nothing.
    void FocusMove(int32_t thicknessUm, bool lensFlag) override;
    bool ConfirmFocusLens() override;
    void FocusMoveConfirmed(int32_t thicknessUm, bool lensFlag) override;
    void SetZVelocity(int32_t value) override;
    void TrackTableHeight(KX_TableHeight* height) override { m_height = height; }
    // The height the commands written so far leave the table at (unknown without a record).
    KX_TableHeight TableHeight() const { return m_height ? *m_height : KX_TableHeight{}; }
    // Angle in 1/100 degree, limited to one turn either way.
    void Arc(KX_COORD& centre, int32_t angle) override;
    int32_t ToSteps(double micrometres) const override;
    void DownloadEnd(bool immediate) override;
    void SetStepSize(double micrometresPerStep) override { m_stepSize = micrometresPerStep; }
    double GetStepSize() const { return m_stepSize; }
    void MoveZ(int32_t z) override;
    // The table to a height in Z units (0 ... the Z travel), in the form of the focus move: the
    // one command that sets the height rather than stepping it.
    void MoveZTo(int32_t units);
    void SetEngraveSpeedLimit(int32_t velocity) override;
    void SetCutSpeedLimit(int32_t velocity) override;
    void SetThirdSpeedLimit(int32_t velocity) override;

    static constexpr int32_t kMaxArcAngle = 36000;

private:
    uint32_t VelocitySteps(int32_t velocity) const;
    uint32_t ZUnits(double micrometres) const;
    void PutFocusMove(uint32_t units);
    // The command of the protocol type with a Z value; false when the type has none.
    bool PutZCommand(uint8_t type2, uint8_t type4, uint32_t units);

    const KX_Settings& m_settings;
    double m_stepSize;
    KX_TableHeight* m_height = nullptr;
};
