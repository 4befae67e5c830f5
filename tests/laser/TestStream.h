#pragma once

#include "laser/KX_StreamBuffer.h"
#include "laser/KX_TableHeight.h"
#include "laser/KX_TransStream.h"

#include <vector>

namespace kxtest {

// A command stream for the controller's tests that writes the engraver's encodings of the
// process-wide protocol type (the engraver's command language), so that the simulated engraver
// decodes and burns what the controller sends. Lengths become motor steps by the step size;
// plate offsets and Z units are left out (the tests check the controller, not the conversions).
class TestStream : public KX_TransStream {
public:
    void Init() override { m_initialised = true; }
    void Reset() override;
    void ResetImmediate() override;
    const unsigned char* GetJobData(size_t& length) const override;
    size_t GetJobLength() const override { return m_job.size(); }
    const unsigned char* GetImmediateData(size_t& length) const override;
    size_t GetImmediateLength() const override { return m_immediate.Length(); }
    size_t GetImmediateFit(size_t most) const override {
        return m_immediate.WholeCommandsWithin(most);
    }
    void DropImmediate(size_t length) override { m_immediate.DropFront(length); }

    void SetStepSize(double micrometresPerStep) override { m_step = micrometresPerStep; }
    void Begin() override;
    void EndGroup() override;
    void LaserOnOff(int on) override;
    void SetVelocity(int32_t velocity, bool immediate) override;
    void MoveToXY(int32_t x, int32_t y) override;
    // The tests' operator answers the lens question Yes.
    void FocusMove(int32_t thicknessUm, bool lensFlag) override;
    bool ConfirmFocusLens() override { return true; }
    void FocusMoveConfirmed(int32_t thicknessUm, bool lensFlag) override;
    void SetZVelocity(int32_t value) override;
    // A focus move sets the height to the value it writes.
    void TrackTableHeight(KX_TableHeight* height) override { m_height = height; }
    void CheckStatus(uint32_t value) override;
    void RequestParam(uint8_t id, bool immediate) override;
    void ImmediateCommit() override;
    void RequestStatusA() override;
    void RequestStatusB() override;
    void StopNow() override;
    void EndConnection() override;
    void SwitchOnInJob(int output) override;
    void SwitchOnNow(int output) override;
    void SwitchOffNow(int output) override;
    void PauseKey() override;
    void StartKey() override;
    void SetTickle(int32_t tickle, int32_t delay) override;
    void SetTestPulsePower(int32_t percent) override;
    void SetDiodeCurrent(int32_t percent) override;
    void RotaryOn() override;
    void SetAccelX(uint8_t value) override;
    void SetAccelY(uint8_t value) override;
    void SetAccelV(uint8_t value) override;
    void SetAccelK(uint8_t value) override;
    void SetMaxCutVelocity(int32_t velocity) override;
    void SetEngraveSpeedLimit(int32_t velocity) override;
    void SetCutSpeedLimit(int32_t velocity) override;
    void SetThirdSpeedLimit(int32_t velocity) override;
    int WriteHexText(const std::string& text) override;
    void SendPowerLevelTable(uint8_t count, const uint8_t* levels, bool immediate) override;
    void FirmwareStart(uint8_t target) override;
    void FirmwareRecord(int32_t length, const unsigned char* record) override;
    void FirmwareFinish() override;
    void DownloadEnd(bool immediate) override;
    void SetParam32(uint8_t id, uint32_t value, bool immediate) override;

    // A raster line of `data` (one byte per change) at the head's place.
    void RasterLine(const std::vector<unsigned char>& data, bool reverse);

    bool initialised() const { return m_initialised; }

private:
    // One command, or operand bytes of the job buffer: the immediate buffer takes each of its
    // commands in one piece.
    void Put(bool immediate, const std::vector<unsigned char>& bytes);
    static std::vector<unsigned char> With32(std::initializer_list<unsigned char> head,
                                             uint32_t value);
    // Operands in the job buffer.
    void Put32(uint32_t value);
    void Put16(uint16_t value);
    int32_t Steps(double micrometres) const;
    static bool Type4();

    std::vector<unsigned char> m_job;
    KX_StreamBuffer m_immediate{true};
    double m_step = 25.4;
    bool m_initialised = false;
    uint8_t m_levels = 0;
    KX_TableHeight* m_height = nullptr;
};

} // namespace kxtest
