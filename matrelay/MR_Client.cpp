/*
 * Implements the blocking client of the bridge's local socket. Connect turns a failure into a
 * message naming the socket path. Send encodes one request, writes all of it, then feeds the bytes
 * it reads into the FrameReader until a Done frame arrives, collecting Select frames on the way.
 * The reader keeps partial bytes across calls, so Disconnect resets it together with the socket. A
 * malformed or unexpected frame disconnects, so no later answer is read out of step, and one
 * QDeadlineTimer bounds the whole answer rather than each read.
 */
#include "matrelay/MR_Client.h"

#include <QDeadlineTimer>
#include <QLocalSocket>

MR_Client::MR_Client() : m_socket(std::make_unique<QLocalSocket>()) {}

MR_Client::~MR_Client() = default;

bool MR_Client::Connect(const std::string& socketPath, int timeoutMs, std::string& error) {
    // Drops an earlier connection and its half-read frame before connecting again.
    Disconnect();
    m_socket->connectToServer(QString::fromStdString(socketPath));
    if (m_socket->waitForConnected(timeoutMs))
        return true;
    switch (m_socket->error()) {
    case QLocalSocket::ServerNotFoundError:
        error = "no bridge is listening: there is no socket " + socketPath;
        break;
    case QLocalSocket::ConnectionRefusedError:
        error = "no bridge is listening on " + socketPath + " (a socket left behind)";
        break;
    case QLocalSocket::SocketTimeoutError:
        error = "no bridge took the connection on " + socketPath + " in time";
        break;
    default:
        error = socketPath + ": " + m_socket->errorString().toStdString();
        break;
    }
    // Aborting leaves the socket unconnected, so IsConnected is false after a failed Connect.
    m_socket->abort();
    return false;
}

bool MR_Client::IsConnected() const {
    return m_socket->state() == QLocalSocket::ConnectedState;
}

void MR_Client::Disconnect() {
    m_socket->abort();
    m_reader = mr_wire::FrameReader();
}

bool MR_Client::SendBytes(const std::string& bytes, int timeoutMs) {
    if (!IsConnected())
        return false;
    if (m_socket->write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
        return false;
    // Waits until every byte has left the buffer; each wait gets the full time-out again.
    while (m_socket->bytesToWrite() > 0)
        if (!m_socket->waitForBytesWritten(timeoutMs))
            return false;
    return true;
}

bool MR_Client::WaitForBytes(int timeoutMs) {
    // Bytes already buffered count as ready, since waitForReadyRead waits only for new ones.
    if (m_socket->bytesAvailable() > 0)
        return true;
    return m_socket->waitForReadyRead(timeoutMs);
}

MR_Client::Status MR_Client::Send(const mr_wire::Request& request, Answer& answer, int timeoutMs) {
    answer = Answer();
    if (!SendBytes(mr_wire::Encode(request), timeoutMs))
        return IsConnected() ? Status::TimedOut : Status::NotConnected;
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                          : QDeadlineTimer(timeoutMs));
    mr_wire::Frame frame;
    for (;;) {
        switch (m_reader.Next(frame)) {
        case mr_wire::FrameReader::Status::Malformed:
            Disconnect();
            return Status::Malformed;
        case mr_wire::FrameReader::Status::Ready:
            if (const auto* select = std::get_if<mr_wire::Select>(&frame)) {
                answer.selects.push_back(*select);
                continue;
            }
            if (const auto* done = std::get_if<mr_wire::Done>(&frame)) {
                answer.result = done->result;
                return Status::Answered;
            }
            Disconnect();
            return Status::Malformed;
        case mr_wire::FrameReader::Status::NeedMore:
            break;
        }
        // What is left of the one deadline; a Forever deadline gives -1, which waits without
        // limit.
        if (!WaitForBytes(int(deadline.remainingTime()))) {
            if (!IsConnected())
                return Status::ConnectionLost;
            // A wait that failed before the deadline while still connected is reported as a lost
            // connection.
            return deadline.hasExpired() ? Status::TimedOut : Status::ConnectionLost;
        }
        const QByteArray bytes = m_socket->readAll();
        m_reader.Append(bytes.constData(), size_t(bytes.size()));
    }
}

bool MR_Client::WaitForClose(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                          : QDeadlineTimer(timeoutMs));
    while (IsConnected()) {
        // False on a time-out and when the bridge closed the connection.
        if (!m_socket->waitForReadyRead(int(deadline.remainingTime())))
            return !IsConnected();
        // Whatever the bridge still sends is discarded; only the closing counts.
        m_socket->readAll();
    }
    return true;
}

const char* MR_Client::StatusText(Status status) {
    switch (status) {
    case Status::Answered:
        return "answered";
    case Status::NotConnected:
        return "not connected";
    case Status::TimedOut:
        return "no answer in time";
    case Status::ConnectionLost:
        return "the bridge closed the connection";
    case Status::Malformed:
        return "the bridge sent a malformed answer";
    }
    return "?";
}
