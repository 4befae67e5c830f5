/*
 * Turns one received status record into flag fields, reading a packed word for protocol type 2 and
 * separate bytes for type 4.
 */
#include "shellcore/KX_EngraverFlags.h"

#include "link/TP_Transport.h"

namespace {

int Bit(uint16_t word, int bit) {
    // Gives 0 or 1 for the bit at that position, counted from the low end.
    return (word >> bit) & 1;
}

} // namespace

KX_EngraverFlags KX_EngraverFlags::Decode(KX_ProtocolType protocolType,
                                          const TP_ReceivedStatus* status) {
    KX_EngraverFlags f;
    if (!status)
        return f;
    if (protocolType == KX_ProtocolType::Type2) {
        const uint16_t w = status->currentStatus;
        f.busy = Bit(w, kBitBusy);
        f.paused = Bit(w, kBitPaused);
        f.startKey = Bit(w, kBitStartKey);
        // The lamps are bits 10 and 11: a word of 0x0C00 gives 3.
        f.lamps = (w >> kBitLampsLow) & 3;
        f.keyAck = Bit(w, kBitKeyAck);
        f.exhaustReady = Bit(w, kBitExhaustReady);
        f.filterFull = Bit(w, kBitFilterFull);
        f.exhaustRunning = Bit(w, kBitExhaustRunning);
        f.stopped = Bit(w, kBitStopped);
        f.lidClosed = Bit(w, kBitLidClosed);
        f.hold = Bit(w, kBitHold);
    } else if (protocolType == KX_ProtocolType::Type4) {
        // Run state, lid byte, output byte; the start key has a record of its own.
        const uint8_t output = status->statusByte3;
        // A run state other than the three named leaves busy, paused and stopped all at 0.
        f.busy = status->runState == kRunBusy;
        f.paused = status->runState == kRunPaused;
        f.stopped = status->runState == kRunStopped;
        f.startKey = status->startKey != 0;
        f.lamps = output & kOutLamps;
        f.exhaustReady = (output & kOutExhaustReady) != 0;
        f.filterFull = (output & kOutFilterFull) != 0;
        f.exhaustRunning = (output & kOutLamps) != 0;
        // Only the low bit of the lid byte counts; keyAck and hold stay 0 for this type.
        f.lidClosed = status->statusByte2 & 1;
    }
    return f;
}
