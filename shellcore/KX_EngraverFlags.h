#pragma once

#include "link/KX_ProtocolType.h"
#include "link/TP_Transport.h"

#include <cstdint>

struct TP_ReceivedStatus;

// The engraver's state as one status record reports it, decoded for the protocol type. A
// missing record, or a protocol type that is neither 2 nor 4, gives the start values: all
// clear but the filter, which counts as full until the engraver says otherwise.
struct KX_EngraverFlags {
    // Bits of the protocol-type-2 status word.
    enum Bit2 : int {
        kBitLidClosed = 1,
        kBitStopped = 2,
        kBitExhaustRunning = 3,
        kBitFilterFull = 6,
        kBitExhaustReady = 7,
        kBitKeyAck = 8,
        kBitLampsLow = 10,
        kBitStartKey = 12,
        kBitPaused = 13,
        kBitBusy = 14,
        kBitHold = 15,
    };
    // Run states of the protocol-type-4 record.
    enum RunState4 : uint8_t {
        kRunStopped = TP_RUN4_STOPPED,
        kRunPaused = TP_RUN4_PAUSED,
        kRunBusy = TP_RUN4_BUSY
    };
    // Bits of the protocol-type-4 output byte (the lamps are its two low bits).
    static constexpr uint8_t kOutFilterFull = 0x04;
    static constexpr uint8_t kOutExhaustReady = 0x08;
    static constexpr uint8_t kOutLamps = 0x03;

    int busy = 0;
    int paused = 0;
    int startKey = 0;
    int lamps = 0;
    int keyAck = 0;
    int exhaustReady = 0;
    int filterFull = 1;
    int exhaustRunning = 0;
    int stopped = 0;
    int lidClosed = 0;
    int hold = 0;

    static KX_EngraverFlags Decode(KX_ProtocolType protocolType, const TP_ReceivedStatus* status);
};
