/*
 * Queries the engraver for its information and parses the reply, talking to the transport only
 * through KX_GraverInfoLink. WaitReady is a bounded readiness check. Read sends the query in the
 * protocol type's form, then polls the status word until data arrives, the link reports a failure,
 * or kReplyPolls idle waits run out.
 */
#include "laser/KX_GraverInfoRequest.h"

#include "foundation/KX_Exception.h"
#include "laser/KX_GraverInfo.h"
#include "link/TP_Transport.h"
#include "platform/KX_ResultCodes.h"

namespace KX_GraverInfoRequest {

bool WaitReady(KX_GraverInfoLink& link) {
    for (int i = 0; i < kReadyPolls; ++i) {
        const int16_t status = link.PollStatus();
        // A negative status is a link failure, so only a positive word with the ready bit set
        // counts as ready.
        if (status > 0 && (status & TP_ISREADY) != 0)
            return true;
    }
    return false;
}

void Read(KX_GraverInfoLink& link, KX_ProtocolType protocolType, double stepSizeUm,
          KX_GraverInfo& info) {
    if (protocolType == KX_ProtocolType::Type2) {
        if (link.SendData(kType2Query, int32_t(sizeof kType2Query)) < 1)
            throw KX_Exception(kx_code::kSendQuery, "E_SEND_QUERY_FAILED");
    } else {
        link.RequestGraverInfo();
    }
    int left = kReplyPolls;
    for (;;) {
        const int16_t status = link.PollStatus();
        if (status < 0)
            throw KX_Exception(kx_code::kGetInfo, "E_GET_INFO_FAILED");
        if (status & TP_DATARECEIVED) {
            unsigned char reply[kReplyLength];
            uint16_t length = kReplyLength;
            // length goes in as the buffer size and comes back as the bytes read; an empty read,
            // or a reply ParseReply refuses with 0, is a failure.
            if (link.ReadData(reply, &length) < 1 || length == 0 ||
                info.ParseReply(reply, length, stepSizeUm) == 0)
                throw KX_Exception(kx_code::kGetInfo, "E_GET_INFO_FAILED");
            return;
        }
        // Polls that see the sending bit neither delay nor count against kReplyPolls; only idle
        // polls do, so a silent engraver is given about 1000 × 10 ms = 10 s.
        if (status & TP_ISSENDING)
            continue; // the query is still going out
        // Ready without data (or a status with neither bit): wait for the reply, not forever.
        link.DelayMs(kReplyPollMs);
        if (--left <= 0)
            throw KX_Exception(kx_code::kGetInfo, "E_GET_INFO_FAILED");
    }
}

} // namespace KX_GraverInfoRequest
