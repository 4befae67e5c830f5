#pragma once

#include "foundation/KX_COORD.h"
#include "laser/KX_GraverInfoRequest.h"
#include "laser/KX_IntermediateOutcome.h"
#include "laser/KX_TransState.h"
#include "link/KX_ProtocolType.h"

#include <cstdint>
#include <string>

class CPlatteDoc;
class KX_JobArray;
struct TP_ReceivedStatus;

// The transmission controller and the packet transport as the status timer and the engraver
// commands use them. The main frame gives the controller it owns (KX_TransPort); tests give a
// scripted engraver. Operations that reach the engraver throw KX_Exception as the controller
// does. The information request reaches the link through the same port.
class KX_EngraverPort : public KX_GraverInfoLink {
public:
    virtual ~KX_EngraverPort() = default;

    // The controller's step of one tick: polls the link or sends the next part of the plate.
    virtual void OnTimer() = 0;
    virtual bool IsConnected() const = 0;
    virtual KX_TransState GetState() const = 0;
    // What the engraver reported on this tick, with busy as the status timer decides it
    // (`burning`); the controller changes its state by it. True when the engraver's stop ended
    // the run.
    virtual bool ReportEngraverStatus(bool stopped, bool busy, bool paused, bool burning) = 0;
    // A run is on the engraver and no answer has come yet that the engraver gave after it had
    // begun all of the run sent so far: its answers tell nothing of the run's end.
    virtual bool AwaitsRunAnswer() const = 0;
    // An engraver error report read while no connection is open, or "".
    virtual std::string ReadLaserError() = 0;
    virtual KX_ProtocolType GetProtocolType() const = 0;
    // The status record the transport keeps; null when there is none.
    virtual TP_ReceivedStatus* GetReceivedStatus() = 0;

    // Connection.
    virtual void Connect() = 0;
    virtual bool IsErrorPortOpen() const = 0;
    // Closes the port kept open for reading error reports.
    virtual void CloseErrorPort() = 0;

    // Run control.
    virtual void BeginSendPlate(CPlatteDoc* document) = 0;
    virtual void Stop() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void ResetOutput() = 0;
    // The running plate's document drops the jobs flagged for removal.
    virtual void RemoveFlaggedJobs() = 0;
    // What an intermediate plate of the document's selected jobs would be now; `leftOut`
    // receives the selected jobs it would not take: begun by a plate of the run (they stay with
    // it), burnt by an intermediate plate of this run, or without their data files.
    virtual KX_IntermediateOutcome
    CheckIntermediatePlate(const CPlatteDoc& document, KX_IntermediateLeftOut& leftOut) const = 0;
    // The document's selected jobs that no plate of the run has begun or burnt are sent next,
    // within the running plate; `leftOut` receives the others.
    virtual KX_IntermediateOutcome PreparePlate(CPlatteDoc* document,
                                                KX_IntermediateLeftOut& leftOut) = 0;
    // Whether the commands sent since connecting tell where the table stands (a focus move).
    virtual bool IsTableHeightKnown() const = 0;

    // Head, outputs, keys.
    virtual void ResetHead() = 0;
    virtual void UpdateHeadPosition(int32_t busy) = 0;
    virtual void MoveHead(const KX_COORD& position, int32_t focus) = 0;
    virtual void MoveToFocus(int32_t focus) = 0;
    virtual void SwitchOnInStream(int output) = 0;
    virtual void SwitchOnNow(int output) = 0;
    virtual void SwitchOffNow(int output) = 0;
    virtual void SendPauseKey() = 0;
    virtual void SendStartKey() = 0;
    // DelayMs (KX_GraverInfoLink) also lets the head settle.

    // Header flags of the transport and its stop request.
    virtual void ClearStop() = 0;
    virtual void SetKeyFlag(int16_t on) = 0;
    virtual void SetExhaustFlag(int16_t on) = 0;
};
