#pragma once

#include "jobs/KX_RotaryFixture.h"

#include <cstddef>
#include <cstdint>
#include <string>

class KX_BurnTrace;
class KX_TableHeight;

// The engraver commands the transmission controller writes into a command stream, and the two
// buffers it hands to the transport. The command stream of the laser output implements it; every
// command writes the form of the process-wide protocol type, or nothing where that type has no
// such command.
//
// Ownership: the stream owns its buffers; the pointers it hands out stay valid until the next
// write or Reset. Failures: a buffer that cannot grow throws std::bad_alloc.
class KX_TransStream {
public:
    // Outputs of the switch commands.
    enum Output : int { OutputLaser = 1, OutputExhaust = 4 };

    virtual ~KX_TransStream() = default;

    virtual void Init() = 0;
    // Empties the job buffer, then the immediate buffer.
    virtual void Reset() = 0;
    // Empties the immediate buffer. What the transport took of it before is its own and still
    // goes out.
    virtual void ResetImmediate() = 0;
    virtual const unsigned char* GetJobData(size_t& length) const = 0;
    virtual size_t GetJobLength() const = 0;
    virtual const unsigned char* GetImmediateData(size_t& length) const = 0;
    virtual size_t GetImmediateLength() const = 0;
    // The front of the immediate buffer that one frame can carry: the bytes of the whole
    // commands, in the order written, that fit within `most` bytes. A command is never cut.
    virtual size_t GetImmediateFit(size_t most) const = 0;
    // The transport took that many bytes from the front (whole commands): they leave the
    // buffer, and the commands behind them wait for a later frame.
    virtual void DropImmediate(size_t length) = 0;

    virtual void SetStepSize(double micrometresPerStep) = 0;
    // The rotary fixture that the positions written from now on are for: a plate's run keeps
    // the one it started with whatever another plate does meanwhile (the controller sets it,
    // head moves take the settings'). Kept through Reset.
    void SetRotaryFixture(const KX_RotaryFixture& fixture) { m_rotaryFixture = fixture; }
    const KX_RotaryFixture& GetRotaryFixture() const { return m_rotaryFixture; }
    virtual void Begin() = 0;
    virtual void EndGroup() = 0;
    virtual void LaserOnOff(int on) = 0;
    virtual void SetVelocity(int32_t velocity, bool immediate) = 0;
    virtual void MoveToXY(int32_t x, int32_t y) = 0;
    // Asks the operator whether the lens of the settings is fitted; No writes nothing.
    virtual void FocusMove(int32_t thicknessUm, bool lensFlag) = 0;
    // The two halves of FocusMove, for a caller that must ask before it polls the engraver:
    // the question (true: Yes) and the move that a Yes lets go.
    virtual bool ConfirmFocusLens() = 0;
    virtual void FocusMoveConfirmed(int32_t thicknessUm, bool lensFlag) = 0;
    virtual void SetZVelocity(int32_t value) = 0;
    // The table's height that the focus and Z moves written from now on keep up to date (the
    // controller's record; null: none).
    virtual void TrackTableHeight(KX_TableHeight* height) = 0;
    // The head path that the moves and raster lines written from now on extend (the
    // controller's record; null: none). A stream that writes no moves keeps none.
    virtual void TrackBurnTrace(KX_BurnTrace* trace) { (void)trace; }
    virtual void CheckStatus(uint32_t value) = 0;
    virtual void RequestParam(uint8_t id, bool immediate) = 0;
    virtual void ImmediateCommit() = 0;
    virtual void RequestStatusA() = 0;
    virtual void RequestStatusB() = 0;
    virtual void StopNow() = 0;
    virtual void EndConnection() = 0;
    virtual void SwitchOnInJob(int output) = 0;
    virtual void SwitchOnNow(int output) = 0;
    virtual void SwitchOffNow(int output) = 0;
    virtual void PauseKey() = 0;
    virtual void StartKey() = 0;

    // The machine settings of a job header.
    virtual void SetTickle(int32_t tickle, int32_t delay) = 0;
    virtual void SetTestPulsePower(int32_t percent) = 0;
    virtual void SetDiodeCurrent(int32_t percent) = 0;
    virtual void RotaryOn() = 0;
    virtual void SetAccelX(uint8_t value) = 0;
    virtual void SetAccelY(uint8_t value) = 0;
    virtual void SetAccelV(uint8_t value) = 0;
    virtual void SetAccelK(uint8_t value) = 0;
    virtual void SetMaxCutVelocity(int32_t velocity) = 0;
    virtual void SetEngraveSpeedLimit(int32_t velocity) = 0;
    virtual void SetCutSpeedLimit(int32_t velocity) = 0;
    virtual void SetThirdSpeedLimit(int32_t velocity) = 0;
    // Raw bytes from upper-case hex pairs: 1, or 0 and nothing written.
    virtual int WriteHexText(const std::string& text) = 0;
    virtual void SendPowerLevelTable(uint8_t count, const uint8_t* levels, bool immediate) = 0;

    // Firmware and parameter download (protocol type 4; nothing for other types).
    virtual void FirmwareStart(uint8_t target) = 0;
    // A record of at least 4 bytes: its address, least significant byte first, then its data.
    virtual void FirmwareRecord(int32_t length, const unsigned char* record) = 0;
    virtual void FirmwareFinish() = 0;
    virtual void DownloadEnd(bool immediate) = 0;
    virtual void SetParam32(uint8_t id, uint32_t value, bool immediate) = 0;

private:
    KX_RotaryFixture m_rotaryFixture;
};
