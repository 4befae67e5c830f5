#pragma once

#include "foundation/KX_COORD.h"
#include "laser/KX_StreamBuffer.h"
#include "laser/KX_StreamInterface.h"
#include "laser/KX_TransStream.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The engraver's command language written into two buffers: the job buffer, executed in order
// with the plate, and the immediate buffer, which travels with the next transport frame
// (protocol type 4) and takes effect at once. Every command looks at the process-wide protocol
// type when it writes and writes the form of that type, or nothing when that type has no such
// command. Lengths and velocities are converted to motor steps by the derived stream.
//
// Ownership: the stream owns both buffers; the pointers it hands out stay valid until the next
// write or Reset. Failures: a buffer that cannot grow throws std::bad_alloc (nothing is
// half-written into the other buffer); WriteHexText refuses bad text with 0.
class KX_LaserStreamBase : public KX_StreamInterface, public KX_TransStream {
public:
    // Outputs of the switch commands beside the laser (1) and the exhaust (4).
    static constexpr int kOutputTwo = 2;
    static constexpr int kOutputThree = 3;
    // Most bytes WriteHexText takes.
    static constexpr int kMaxHexBytes = 255;
    // The values of the pulse table.
    static constexpr int kPulseTableSize = 255;
    // The fixed value of the tickle command's middle part.
    static constexpr uint8_t kTickleParam = 20;

    KX_LaserStreamBase() = default;
    ~KX_LaserStreamBase() override = default;
    KX_LaserStreamBase(const KX_LaserStreamBase&) = delete;
    KX_LaserStreamBase& operator=(const KX_LaserStreamBase&) = delete;

    void WriteOpId32(uint8_t opcode, uint8_t id, uint32_t value, bool immediate) override;
    void WriteOpId16(uint8_t opcode, uint8_t id, uint16_t value, bool immediate) override;
    void WriteOpId8(uint8_t opcode, uint8_t id, uint8_t value, bool immediate) override;
    void WriteOp8(uint8_t opcode, uint8_t value, bool immediate) override;
    void WriteBytes(const unsigned char* data, size_t length, bool immediate) override;

    virtual void Init() { m_initialised = 1; }
    virtual void Reset();
    void TrackBurnTrace(KX_BurnTrace* trace) override { m_trace = trace; }
    KX_BurnTrace* GetBurnTrace() const { return m_trace; }
    virtual void ResetImmediate();
    virtual const unsigned char* GetJobData(size_t& length) const;
    virtual size_t GetJobLength() const { return m_job.Length(); }
    virtual const unsigned char* GetImmediateData(size_t& length) const;
    virtual size_t GetImmediateLength() const { return m_immediate.Length(); }
    virtual size_t GetImmediateFit(size_t most) const {
        return m_immediate.WholeCommandsWithin(most);
    }
    virtual void DropImmediate(size_t length) { m_immediate.DropFront(length); }
    bool IsInitialised() const { return m_initialised != 0; }

    // Upper-case hex pairs, blanks skipped, at most 255 bytes: 1, or 0 and nothing written.
    virtual int WriteHexText(const std::string& text);
    virtual void Begin();
    virtual void SetFrequency(uint16_t value);
    virtual void SetLineVelocity(int32_t velocity, bool immediate) = 0;
    virtual void SetVelocity(int32_t velocity, bool immediate) = 0;
    virtual void SetMaxCutVelocity(int32_t velocity) = 0;
    // Sets the process-wide power-level count as well.
    virtual void SendPowerLevelTable(uint8_t count, const uint8_t* levels, bool immediate);
    virtual void LineTo(KX_COORD& point, bool lineStart) = 0;
    // The point a LineTo to it reaches: moves are limited to the working area.
    virtual void LimitToWorkingArea(KX_COORD& point) const { (void)point; }
    virtual void MoveToXY(int32_t x, int32_t y) = 0;
    virtual void MoveToLineStart(int32_t x, int32_t y) = 0;
    virtual void RapidMove(const KX_COORD& point) = 0;
    virtual void FocusMove(int32_t thicknessUm, bool lensFlag) = 0;
    virtual void SetZVelocity(int32_t value) = 0;
    // On: the highest level of the last table; off: level 0.
    virtual void LaserOnOff(int on);
    virtual void SelectPowerLevel(uint8_t index);
    virtual void EndGroup();
    virtual void StopNow();
    virtual void EndConnection();
    virtual void Arc(KX_COORD& centre, int32_t angle) = 0;
    virtual void RasterLineA();
    virtual void RasterLineB();
    virtual void RasterLineC();
    virtual void RasterLineD();
    virtual void RasterLineLengthA(int32_t lengthUm);
    virtual void RasterLineLengthB(int32_t lengthUm);
    virtual void RasterLineLengthC(int32_t lengthUm);
    virtual void RasterLineLengthD(int32_t lengthUm);
    // Micrometres to motor steps, truncated toward zero.
    virtual int32_t ToSteps(double micrometres) const = 0;
    virtual void DownloadEnd(bool immediate) = 0;
    virtual void SwitchOn(int output);
    virtual void SwitchOff(int output);
    virtual void SetAccelX(uint8_t value);
    virtual void SetAccelY(uint8_t value);
    virtual void SetAccelV(uint8_t value);
    virtual void SetAccelK(uint8_t value);
    virtual void SetCorrection(int on);
    virtual void SetCorrectionLimit(int32_t percent);
    virtual void SetTickle(int32_t tickle, int32_t delay);
    virtual void SetTickleParam(uint8_t value);
    virtual void SetTickleLevel(int32_t tickle);
    virtual void SetTickleDelay(int32_t delay);
    virtual void SetDiodeCurrent(int32_t percent);
    virtual void SetTestPulsePower(int32_t percent);
    virtual void RotaryOn();
    virtual void CheckStatus(uint32_t value);
    virtual void SwitchOffNow(int output);
    virtual void SwitchOnNow(int output);
    virtual void SwitchOnInJob(int output);
    virtual void SwitchOffInJob(int output);
    virtual void ImmediateCommit();
    virtual void RequestStatusA();
    virtual void RequestStatusB();
    virtual void PauseKey();
    virtual void StartKey();
    virtual void SetFrequencyMode(uint8_t flag);
    virtual void SetStepSize(double micrometresPerStep) = 0;
    // The encoded runs of one raster line: `count` changes in `length` bytes.
    virtual void RasterLineData(int32_t length, int32_t count, const unsigned char* data);
    virtual void RasterLineDataReverse(int32_t length, int32_t count, const unsigned char* data);
    virtual void SendPulseTable(int32_t spacing);
    virtual void SetPulseSpacing(uint16_t value);
    virtual void MoveZ(int32_t z) = 0;
    virtual void SetEngraveSpeedLimit(int32_t velocity) = 0;
    virtual void SetCutSpeedLimit(int32_t velocity) = 0;
    virtual void SetThirdSpeedLimit(int32_t velocity) = 0;

    // Firmware download (protocol type 4 only, job buffer).
    void FirmwareStart(uint8_t target) override;
    // A record of at least 4 bytes: its address as stored, then its data.
    void FirmwareRecord(int32_t length, const unsigned char* record) override;
    void FirmwareFinish() override;

    // Parameter commands; their encoding is the same for both protocol types.
    void SetParam32(uint8_t id, uint32_t value, bool immediate) override;
    void SetParam16(uint8_t id, uint16_t value, bool immediate);
    void SetParam8(uint8_t id, uint8_t value, bool immediate);
    void RequestParam(uint8_t id, bool immediate) override;

    // The code of an output for the switch commands; 0 when it has none.
    static uint8_t GetOutputCode(int output);
    // The process-wide count of the last power-level table, shared by every stream.
    static uint8_t GetLastPowerLevelCount();
    static void SetLastPowerLevelCount(uint8_t count);

protected:
    static bool IsType2();
    static bool IsType4();
    KX_StreamBuffer& Buffer(bool immediate) { return immediate ? m_immediate : m_job; }
    // One command assembled before it is written, so that a buffer holds whole commands only.
    class Cmd {
    public:
        Cmd& u8(uint8_t v);
        Cmd& u16(uint16_t v);
        Cmd& u32(uint32_t v);
        const unsigned char* data() const { return m_bytes; }
        size_t size() const { return m_size; }

    private:
        unsigned char m_bytes[16] = {};
        size_t m_size = 0;
    };
    void Put(bool immediate, const Cmd& cmd) { Buffer(immediate).Write(cmd.data(), cmd.size()); }
    // Percent as the byte trunc(p x 255 / 100) of protocol type 2.
    static uint8_t PercentByte(int32_t percent);

private:
    void RasterLineLength(uint8_t opcode, int32_t lengthUm);
    void WriteLineData(uint8_t opcode2, uint8_t opcode4, int32_t length, int32_t count,
                       const unsigned char* data);

    KX_StreamBuffer m_job;
    KX_StreamBuffer m_immediate{true};
    int32_t m_initialised = 0;
    KX_BurnTrace* m_trace = nullptr;
};
