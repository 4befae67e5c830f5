#pragma once

#include "link/KX_ProtocolType.h"

#include <cstdint>

class KX_GraverInfo;

// What the information request needs of the link: the transport's status word, the protocol-
// type-4 request, a raw block out and the reply data in (results as the transport gives them:
// below 1 is a failure), and a wait that pumps nothing.
class KX_GraverInfoLink {
public:
    virtual ~KX_GraverInfoLink() = default;

    virtual int16_t PollStatus() = 0;
    virtual void RequestGraverInfo() = 0;
    virtual int16_t SendData(const unsigned char* data, int32_t length) = 0;
    virtual int16_t ReadData(unsigned char* buffer, uint16_t* length) = 0;
    virtual void DelayMs(uint32_t ms) = 0;
};

// The engraver's information request: the query goes out in the form of the protocol type and
// the reply is read into a KX_GraverInfo.
namespace KX_GraverInfoRequest {

// Polls until the link reports ready before the query goes out.
inline constexpr int kReadyPolls = 5000;
// Ready-without-data polls, kReplyPollMs apart, before the reply counts as missing.
inline constexpr int kReplyPolls = 1000;
inline constexpr uint32_t kReplyPollMs = 10;
// The reply's largest read.
inline constexpr uint16_t kReplyLength = 254;
// The protocol-type-2 information query.
inline constexpr unsigned char kType2Query[2] = {0x09, 0x0A};

// Whether the link reports ready within kReadyPolls polls.
bool WaitReady(KX_GraverInfoLink& link);
// Sends the query of the protocol type and reads the reply into `info`; the step size turns
// type-2 step counts into metres. Throws KX_Exception kx_code::kSendQuery when the type-2 query
// cannot be sent, kx_code::kGetInfo when the link fails, no reply comes or the reply is refused.
void Read(KX_GraverInfoLink& link, KX_ProtocolType protocolType, double stepSizeUm,
          KX_GraverInfo& info);

} // namespace KX_GraverInfoRequest
