#pragma once

#include <cstdint>

// The one serial port of the process, raw byte I/O on it. Results: 1 done, 0 not opened,
// -1 time-out or refusal, -2 any other error.

// Completion record of a write that may still be draining; each packet slot owns at most one.
struct PendingWrite {
    uint64_t ticket = 0;
};

// Opens "COMn" (see platform::SerialPort) at the rate (an unknown rate gives 2400) with 8N1,
// no handshake, DTR and RTS on, both queues purged. 1 opened; 0 the device cannot be opened
// or configured; -1 a queue size above 32767. An open port is closed first.
int Comm_Open(const char* portId, uint32_t baud, uint16_t queueSize);
// 1 closed; -1 nothing was open.
int Comm_Close();
bool Comm_IsOpen();
// The rate the open port runs at (0 when closed).
uint32_t Comm_Baud();
// Received bytes waiting to be read; 0 when none or no port.
int32_t Comm_PollReceive();
// Reads *count bytes (callers ask for no more than wait); *count says how many arrived.
int Comm_Read(void* buffer, uint32_t* count);
// Writes through the slot's record (created on first use). Without noWait it returns once the
// bytes are with the driver; with it at once, the bytes draining behind earlier writes.
int Comm_Write(PendingWrite** pending, const void* data, uint16_t length, bool noWait);
// Waits up to `timeoutMs` (20 s unless given) for the record's write; once complete the record
// is freed and the field cleared (1); after a time-out the record stays (-1).
int Comm_WaitPendingWrite(PendingWrite** pending, int timeoutMs = 20000);
// Discards all waiting input and unsent output.
void Comm_Purge();
