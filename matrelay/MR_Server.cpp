/*
 * Accepts connections, checks the peer's user, and turns each peer's bytes into requests through
 * its own FrameReader kept in m_readers, queuing them in m_waiting. ServeWaiting drains the queue
 * one request at a time. m_serving stops a nested call, made while a library dialog's modal loop
 * delivers readyRead, from serving a second request inside the first; the new request stays queued
 * and the outer loop takes it next. Queued peers are QPointers, so a connection deleted while
 * waiting is skipped and its frames are not sent.
 */
#include "matrelay/MR_Server.h"

#include "matrelay/MR_Relay.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <algorithm>
#include <cstdio>
#include <sys/socket.h>

namespace {

// The user of the process at the other end; false when the system does not say.
bool PeerUser(const QLocalSocket& socket, uid_t& user) {
    const auto fd = socket.socketDescriptor();
    if (fd < 0)
        return false;
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    // A credential reply of another size is treated as an unknown user.
    if (getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof credentials)
        return false;
    user = credentials.uid;
    return true;
}

} // namespace

MR_Server::MR_Server(MR_Relay& relay, uid_t allowedUser, QObject* parent)
    : QObject(parent), m_relay(relay), m_allowedUser(allowedUser),
      m_server(new QLocalServer(this)) {
    connect(m_server, &QLocalServer::newConnection, this, &MR_Server::OnNewConnection);
}

MR_Server::~MR_Server() {
    m_server->close();
}

bool MR_Server::Listen(const std::string& socketPath, std::string& error) {
    // The folder is this user's alone; the socket itself is kept to the user as well.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (m_server->listen(QString::fromStdString(socketPath)))
        return true;
    error = socketPath + ": " + m_server->errorString().toStdString();
    return false;
}

void MR_Server::OnNewConnection() {
    // Takes every pending connection in one pass; a refused one is aborted and freed later by the
    // event loop.
    while (QLocalSocket* peer = m_server->nextPendingConnection()) {
        uid_t user = 0;
        if (!PeerUser(*peer, user) || user != m_allowedUser) {
            std::fprintf(stderr, "matrelay: refused a connection of another user\n");
            peer->abort();
            peer->deleteLater();
            continue;
        }
        // The reader is added before the signals are connected, as OnReadyRead ignores a peer
        // without one.
        m_readers.emplace(peer, mr_wire::FrameReader());
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] { OnReadyRead(peer); });
        connect(peer, &QLocalSocket::disconnected, this, [this, peer] { Drop(peer); });
        // Bytes that came with the connection.
        if (peer->bytesAvailable() > 0)
            OnReadyRead(peer);
    }
}

void MR_Server::OnReadyRead(QLocalSocket* peer) {
    const auto reader = m_readers.find(peer);
    if (reader == m_readers.end())
        return;
    // Everything is taken from the socket; an incomplete frame waits in the reader for the rest.
    const QByteArray bytes = peer->readAll();
    reader->second.Append(bytes.constData(), size_t(bytes.size()));
    mr_wire::Frame frame;
    for (;;) {
        const auto status = reader->second.Next(frame);
        if (status == mr_wire::FrameReader::Status::NeedMore)
            break;
        const auto* request = std::get_if<mr_wire::Request>(&frame);
        // A frame of any other kind than a request, such as a Select or Done, is treated as
        // malformed.
        if (status == mr_wire::FrameReader::Status::Malformed || !request) {
            std::fprintf(stderr, "matrelay: closed a connection that sent a malformed request\n");
            Drop(peer);
            return;
        }
        m_waiting.push_back({peer, *request});
    }
    ServeWaiting();
}

void MR_Server::Drop(QLocalSocket* peer) {
    // Erase returning 0 means the peer was already dropped, so a second Drop for the same peer
    // does nothing.
    if (m_readers.erase(peer) == 0)
        return;
    std::erase_if(m_waiting, [peer](const Waiting& w) { return w.peer == peer; });
    // Cuts the lambdas off before aborting, so the abort's signals no longer reach this object.
    peer->disconnect(this);
    peer->abort();
    peer->deleteLater();
}

void MR_Server::ServeWaiting() {
    // A request that arrives while a dialog runs its modal loop waits for the running one.
    if (m_serving)
        return;
    m_serving = true;
    while (!m_waiting.empty()) {
        // Copied and popped before serving, since a nested OnReadyRead or Drop may change the
        // queue during Serve.
        Waiting next = m_waiting.front();
        m_waiting.pop_front();
        if (!next.peer)
            continue;
        const QPointer<QLocalSocket> peer = next.peer;
        // A Select goes only to the peer that asked, and only while that connection still exists.
        const int64_t result = m_relay.Serve(next.request, [&peer](const mr_wire::Select& select) {
            if (peer)
                Send(peer, select);
        });
        if (peer)
            Send(peer, mr_wire::Done{result});
        // The close message ends the loop after its Done frame; requests still queued stay in
        // m_waiting.
        if (next.request.message == mr_wire::kMsgClose) {
            m_serving = false;
            emit CloseRequested();
            return;
        }
    }
    m_serving = false;
}

void MR_Server::Send(QLocalSocket* peer, const mr_wire::Frame& frame) {
    const std::string bytes = mr_wire::Encode(frame);
    // flush pushes the bytes out without waiting for them to be written.
    peer->write(bytes.data(), qint64(bytes.size()));
    peer->flush();
}
