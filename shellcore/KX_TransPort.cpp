/*
 * Implements the engraver port by forwarding most calls to the KX_Trans held by reference, and the
 * rest to the TP_ and Comm_ functions. A few methods add guards to the forwarding. The received
 * status is given only while the transport is open. Closing the error port also clears the
 * controller's flag. Flagged jobs are removed only when an output engine with a document exists. A
 * graver-info request first prepares the streams when none exist.
 */
#include "shellcore/KX_TransPort.h"

#include "jobs/CPlatteDoc.h"
#include "jobs/KX_JobArray.h"
#include "laser/KX_Trans.h"
#include "link/Comm.h"
#include "link/KX_ProtocolType.h"
#include "link/TP_Transport.h"

void KX_TransPort::OnTimer() {
    m_trans.OnTimer();
}
bool KX_TransPort::IsConnected() const {
    return m_trans.IsConnected();
}
KX_TransState KX_TransPort::GetState() const {
    return m_trans.GetState();
}
bool KX_TransPort::ReportEngraverStatus(bool stopped, bool busy, bool paused, bool burning) {
    return m_trans.ReportEngraverStatus(stopped, busy, paused, burning);
}
bool KX_TransPort::AwaitsRunAnswer() const {
    return m_trans.AwaitsRunAnswer();
}
std::string KX_TransPort::ReadLaserError() {
    return m_trans.ReadLaserError();
}
KX_ProtocolType KX_TransPort::GetProtocolType() const {
    // The :: prefix calls the free function; unqualified, the name would find this member and call
    // it again.
    return ::GetProtocolType();
}
TP_ReceivedStatus* KX_TransPort::GetReceivedStatus() {
    // Null while the transport is closed, so callers must check before reading.
    return m_trans.IsTransportOpen() ? TP_GetReceivedStatus() : nullptr;
}
void KX_TransPort::Connect() {
    m_trans.Connect();
}
bool KX_TransPort::IsErrorPortOpen() const {
    return m_trans.IsErrorPortOpen();
}
void KX_TransPort::CloseErrorPort() {
    // The Comm port is closed first, and then the controller's flag is cleared to match.
    Comm_Close();
    m_trans.SetErrorPortOpen(false);
}
void KX_TransPort::BeginSendPlate(CPlatteDoc* document) {
    m_trans.BeginSendPlate(document);
}
void KX_TransPort::Stop() {
    m_trans.Stop();
}
void KX_TransPort::Pause() {
    m_trans.Pause();
}
void KX_TransPort::Resume() {
    m_trans.Resume();
}
void KX_TransPort::ResetOutput() {
    m_trans.ResetOutput();
}
void KX_TransPort::RemoveFlaggedJobs() {
    KX_OutputEngine* engine = m_trans.GetRasterOutput();
    // Either step of the chain may be null, and then nothing is removed.
    if (CPlatteDoc* document = engine ? engine->GetDocument() : nullptr)
        document->RemoveFlaggedJobs();
}
KX_IntermediateOutcome KX_TransPort::CheckIntermediatePlate(const CPlatteDoc& document,
                                                            KX_IntermediateLeftOut& leftOut) const {
    // The job list is filled only as a by-product and then dropped; the caller gets the outcome
    // and leftOut.
    KX_JobArray jobs;
    return m_trans.IntermediateJobs(document, jobs, &leftOut);
}
KX_IntermediateOutcome KX_TransPort::PreparePlate(CPlatteDoc* document,
                                                  KX_IntermediateLeftOut& leftOut) {
    return m_trans.PreparePlate(document, &leftOut);
}
bool KX_TransPort::IsTableHeightKnown() const {
    return m_trans.GetTableHeight().IsKnown();
}
void KX_TransPort::ResetHead() {
    m_trans.ResetHead();
}
void KX_TransPort::UpdateHeadPosition(int32_t busy) {
    m_trans.UpdateHeadPosition(busy);
}
void KX_TransPort::MoveHead(const KX_COORD& position, int32_t focus) {
    m_trans.MoveHead(position, focus);
}
void KX_TransPort::MoveToFocus(int32_t focus) {
    m_trans.MoveToFocus(focus);
}
void KX_TransPort::SwitchOnInStream(int output) {
    m_trans.SwitchOnInStream(output);
}
void KX_TransPort::SwitchOnNow(int output) {
    m_trans.SwitchOnNow(output);
}
void KX_TransPort::SwitchOffNow(int output) {
    m_trans.SwitchOffNow(output);
}
void KX_TransPort::SendPauseKey() {
    m_trans.SendPauseKey();
}
void KX_TransPort::SendStartKey() {
    m_trans.SendStartKey();
}
void KX_TransPort::DelayMs(uint32_t ms) {
    // DelayMs is static on KX_Trans and does not go through m_trans.
    KX_Trans::DelayMs(ms);
}
int16_t KX_TransPort::PollStatus() {
    return m_trans.PollStatus();
}
void KX_TransPort::RequestGraverInfo() {
    // The request goes into the command stream, which exists once anything was sent.
    if (m_trans.GetCurrentStream() == nullptr)
        m_trans.PrepareStreams();
    m_trans.RequestGraverInfo();
}
int16_t KX_TransPort::SendData(const unsigned char* data, int32_t length) {
    return TP_SendData(data, length, nullptr, 0);
}
int16_t KX_TransPort::ReadData(unsigned char* buffer, uint16_t* length) {
    return TP_ReadData(buffer, length);
}
void KX_TransPort::ClearStop() {
    TP_ClearStop();
}
void KX_TransPort::SetKeyFlag(int16_t on) {
    TP_SetKeyFlag(on);
}
void KX_TransPort::SetExhaustFlag(int16_t on) {
    TP_SetExhaustFlag(on);
}
