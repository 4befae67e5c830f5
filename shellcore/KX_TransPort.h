/*
 * Declares the adapter that gives the main frame the KX_EngraverPort interface over a KX_Trans
 * controller and the packet transport. It stores only a reference, so the controller must outlive
 * the port, and all state lives in the controller and the transport.
 */
#pragma once

#include "shellcore/KX_EngraverPort.h"

// A forward declaration is enough, as the class holds only a reference.
class KX_Trans;

// The engraver as the main frame reaches it: its transmission controller and the packet
// transport. The controller stays the caller's.
class KX_TransPort : public KX_EngraverPort {
public:
    // No copy of the controller is made, so several ports over one controller share its state.
    explicit KX_TransPort(KX_Trans& trans) : m_trans(trans) {}

    void OnTimer() override;
    bool IsConnected() const override;
    KX_TransState GetState() const override;
    bool ReportEngraverStatus(bool stopped, bool busy, bool paused, bool burning) override;
    bool AwaitsRunAnswer() const override;
    std::string ReadLaserError() override;
    KX_ProtocolType GetProtocolType() const override;
    // Null while the transport is closed.
    TP_ReceivedStatus* GetReceivedStatus() override;
    void Connect() override;
    bool IsErrorPortOpen() const override;
    void CloseErrorPort() override;
    void BeginSendPlate(CPlatteDoc* document) override;
    void Stop() override;
    void Pause() override;
    void Resume() override;
    void ResetOutput() override;
    void RemoveFlaggedJobs() override;
    KX_IntermediateOutcome CheckIntermediatePlate(const CPlatteDoc& document,
                                                  KX_IntermediateLeftOut& leftOut) const override;
    KX_IntermediateOutcome PreparePlate(CPlatteDoc* document,
                                        KX_IntermediateLeftOut& leftOut) override;
    bool IsTableHeightKnown() const override;
    void ResetHead() override;
    void UpdateHeadPosition(int32_t busy) override;
    void MoveHead(const KX_COORD& position, int32_t focus) override;
    void MoveToFocus(int32_t focus) override;
    void SwitchOnInStream(int output) override;
    void SwitchOnNow(int output) override;
    void SwitchOffNow(int output) override;
    void SendPauseKey() override;
    void SendStartKey() override;
    void DelayMs(uint32_t ms) override;
    int16_t PollStatus() override;
    // Prepares the controller's streams first when none exist yet.
    void RequestGraverInfo() override;
    int16_t SendData(const unsigned char* data, int32_t length) override;
    int16_t ReadData(unsigned char* buffer, uint16_t* length) override;
    void ClearStop() override;
    void SetKeyFlag(int16_t on) override;
    void SetExhaustFlag(int16_t on) override;

private:
    KX_Trans& m_trans;
};
