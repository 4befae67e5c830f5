#pragma once

#include "matrelay/MR_Wire.h"

#include <QObject>
#include <QPointer>

#include <deque>
#include <map>
#include <string>
#include <sys/types.h>

class MR_Relay;
class QLocalServer;
class QLocalSocket;

// Takes the print driver's connections on the bridge's local socket and hands their requests
// to the relay, one at a time and in the order they arrived, also while a dialog of an earlier
// request runs its modal loop. A Select and the Done frame go only to the connection that asked.
// A peer of another user is refused when it connects (SO_PEERCRED). A malformed frame, or a frame
// of a kind the bridge does not take, closes that connection and drops its waiting requests; a
// connection that ends mid-frame just ends. Nothing a peer sends stops the bridge, but the close
// message, which ends it after its Done frame (CloseRequested).
class MR_Server : public QObject {
    Q_OBJECT
public:
    // The relay is borrowed and must outlive the server. `allowedUser` is the only user whose
    // connections are served.
    MR_Server(MR_Relay& relay, uid_t allowedUser, QObject* parent = nullptr);
    ~MR_Server() override;

    // Listens on `socketPath`, which must not exist (MR_SocketFolder clears it); false with
    // `error` set when that fails. The socket file is removed when the server goes.
    bool Listen(const std::string& socketPath, std::string& error);

signals:
    void CloseRequested();

private:
    struct Waiting {
        QPointer<QLocalSocket> peer;
        mr_wire::Request request;
    };

    void OnNewConnection();
    void OnReadyRead(QLocalSocket* peer);
    void Drop(QLocalSocket* peer);
    void ServeWaiting();
    static void Send(QLocalSocket* peer, const mr_wire::Frame& frame);

    MR_Relay& m_relay;
    uid_t m_allowedUser;
    QLocalServer* m_server;
    std::map<QLocalSocket*, mr_wire::FrameReader> m_readers;
    std::deque<Waiting> m_waiting;
    bool m_serving = false;
};
