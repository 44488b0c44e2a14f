/*
 * Carries serial-style calls over TCP sockets. A port has a Connection in connections_, used on
 * the I/O thread, and once connected also an entry in usable_, which other threads reach under
 * sharedMutex_. An open goes through BeginConnect, then MakeUsable or GiveUpConnecting; Read and
 * Write fail until MakeUsable has run. Write counts a transaction id and posts the bytes to
 * SendHere; what arrives passes through ReceiveHere into the connection's buffer, where
 * ReplyStillComing decides between notifying now and gathering further. A drop takes the port out
 * of usable_ at once, but its Connection stays until Close or shutdown.
 */
#include "network_library.h"
#include "socket_options.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QCoreApplication>
#include <QNetworkProxy>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <utility>

#include "modbus/mbap.h"
#include "modbus/receive_assembly.h"
#include "link/line_codes.h"
#include "link/network_address.h"

namespace veltro9 {

namespace {

// A null buffer passes only with length 0. Negative lengths must stop here, as Read casts the
// length to size_t, where -1 would become a huge count.
bool ValidBuffer(const void* buffer, int32_t length) {
    return length >= 0 && (buffer != nullptr || length == 0);
}

}  // namespace

struct NetworkLibrary::Connection {
    NetworkAddress address;
    std::unique_ptr<QTcpSocket> socket;
    std::unique_ptr<QTimer> gather;  // ends the wait for the rest of a reply that came in pieces
    std::unique_ptr<QTimer> connectLimit;  // ends a background open that takes too long
    OpenDone opened;                 // told how a background open ended
    // Taken from attempts_; a posted end of an earlier open carries another number and is ignored.
    uint64_t attempt = 0;
    bool connecting = true;          // not usable until the gateway has accepted
    MbapReplyAssembly mbap;
    std::vector<uint8_t> received;   // RTU bytes for the notification
    Notifications notifications;
    // Set once by MarkLost and never cleared: the port needs a Close and a new Connection to work
    // again.
    bool connectionLost = false;

    bool ModbusTcp() const { return address.framing == NetworkFraming::ModbusTcp; }
};

NetworkLibrary::NetworkLibrary() = default;

// The connections are closed on their own thread, before it ends.
NetworkLibrary::~NetworkLibrary() { Shutdown(); }

void NetworkLibrary::CloseAllHere() {
    {
        // Emptied before the sockets go, so that a Write from another thread is refused from here
        // on.
        std::lock_guard<std::mutex> lock(sharedMutex_);
        usable_.clear();
    }
    connections_.clear();
}

// Null for a lost connection too, which is why MarkLost hands the notifications to TellLoss
// itself.
IoThreadLibrary::Notifications* NetworkLibrary::NotificationsOf(const std::string& port) {
    Connection* connection = Usable(port);
    return connection ? &connection->notifications : nullptr;
}

int64_t NetworkLibrary::BytesWaiting(const std::string& port) {
    Connection* connection = Usable(port);
    return connection ? int64_t(connection->received.size()) : 0;
}

int32_t NetworkLibrary::Open(const std::string& port) {
    return OnIoThread([&] { return OpenHere(port); });
}

void NetworkLibrary::OpenInBackground(const std::string& port, OpenDone done) {
    // The lambda takes a copy of done, so the original is still there to report a refused Post, on
    // the caller's thread. Otherwise done is called on the I/O thread.
    if (!io_.Post([this, port, done] { OpenInBackgroundHere(port, done); })) done(kFailed);
}

// Nothing of a serial line applies to a TCP port; codes a serial port would refuse are refused
// here too, so that a bad setting is found whichever port it is tried on.
int32_t NetworkLibrary::SetLine(const std::string& port, int32_t baudCode, int32_t lineMode) {
    const bool knownBaud = BaudRateForCode(baudCode).has_value() || baudCode == kBaudCodeAdapterDefault;
    if (!knownBaud || !LineFormatForMode(lineMode)) return kFailed;
    return OnIoThread([&] { return Usable(port) ? kOk : kFailed; });
}

int32_t NetworkLibrary::SetTimeouts(const std::string& port, int32_t readTimeout, int32_t writeTimeout) {
    // The values are only checked for their sign and not kept.
    if (readTimeout < 0 || writeTimeout < 0) return kFailed;
    return OnIoThread([&] { return Usable(port) ? kOk : kFailed; });
}

int32_t NetworkLibrary::WaitingCount(const std::string& port) {
    return OnIoThread([&] {
        Connection* connection = Usable(port);
        return connection ? int32_t(connection->received.size()) : kFailed;
    });
}

// Takes what is there and never waits for more: with 5 bytes held and a length of 8 it returns 5,
// with none held 0. Bytes beyond the length stay for the next Read, in order.
int32_t NetworkLibrary::Read(const std::string& port, uint8_t* buffer, int32_t length) {
    if (!ValidBuffer(buffer, length)) return kFailed;
    return OnIoThread([&] {
        Connection* connection = Usable(port);
        if (!connection) return kFailed;
        const size_t taken = std::min(size_t(length), connection->received.size());
        std::copy_n(connection->received.begin(), taken, buffer);
        connection->received.erase(connection->received.begin(), connection->received.begin() + long(taken));
        return int32_t(taken);
    });
}

// Handed to the I/O thread without waiting for it: the caller may hold the transaction lock that
// the receive notification, running there, takes.
int32_t NetworkLibrary::Write(const std::string& port, const uint8_t* buffer, int32_t length) {
    if (!ValidBuffer(buffer, length)) return kFailed;
    uint16_t transaction = 0;
    {
        std::lock_guard<std::mutex> lock(sharedMutex_);
        const auto found = usable_.find(port);
        if (found == usable_.end()) return kFailed;
        // Counted here under the lock, not in SendHere, so that OnTheWire can foretell the next id
        // from any thread. The first Write after an open takes 1; after 65535 comes 0.
        transaction = ++found->second.transaction;
    }
    // A copy, because the caller's buffer may be gone by the time SendHere runs.
    std::vector<uint8_t> bytes(buffer, buffer + length);
    if (!io_.Post([this, port, bytes = std::move(bytes), transaction] { SendHere(port, bytes, transaction); }))
        return kFailed;
    // Means the bytes were queued, not sent: a connection that fails afterwards shows only through
    // the loss notification.
    return length;
}

std::vector<uint8_t> NetworkLibrary::OnTheWire(const std::string& port, const std::vector<uint8_t>& frame) {
    const NetworkAddressParse parse = ParseNetworkAddress(port);
    if (!parse.address || parse.address->framing != NetworkFraming::ModbusTcp) return frame;
    // A port that is not open shows id 1, the one its first Write will take.
    uint16_t next = 1;
    {
        std::lock_guard<std::mutex> lock(sharedMutex_);
        const auto found = usable_.find(port);
        // Looks ahead without counting. The sum is an int, so the cast makes 65536 wrap to 0 as
        // the increment in Write does.
        if (found != usable_.end()) next = uint16_t(found->second.transaction + 1);
    }
    const std::vector<uint8_t> mbap = MbapFromRtu(frame.data(), frame.size(), next, parse.address->unit);
    return mbap.empty() ? frame : mbap;
}

int32_t NetworkLibrary::Close(const std::string& port) {
    return OnIoThread([&] {
        // Looks in connections_ rather than asking Usable, so that a port still connecting or
        // already lost can be closed as well.
        const auto found = connections_.find(port);
        if (found == connections_.end()) return kFailed;
        {
            std::lock_guard<std::mutex> lock(sharedMutex_);
            usable_.erase(port);
        }
        // Signals are cut first: abort can emit disconnected, which would run MarkLost in the
        // middle of the close.
        found->second->socket->disconnect();
        found->second->socket->abort();
        // Moved out before the erase destroys the Connection, and called after it, when the port
        // is free to be opened again.
        const OpenDone opened = std::move(found->second->opened);
        connections_.erase(found);
        // A background open still under way ends here as failed; without this its caller would
        // never hear of it.
        if (opened) opened(kFailed);
        return kOk;
    });
}

void NetworkLibrary::ExpectReply(const std::string& port, int32_t bytes) {
    std::lock_guard<std::mutex> lock(sharedMutex_);
    const auto found = usable_.find(port);
    // Zero or less turns gathering off, so that whatever arrives is notified at once.
    if (found != usable_.end()) found->second.expectedReply = std::max(bytes, 0);
}

std::string NetworkLibrary::OpenError(const std::string& port) {
    std::lock_guard<std::mutex> lock(sharedMutex_);
    const auto found = openErrors_.find(port);
    return found == openErrors_.end() ? std::string() : found->second;
}

uint64_t NetworkLibrary::DroppedReplies(const std::string& port) {
    uint64_t dropped = 0;
    io_.Call([&] {
        // A lost connection still gives its counts, as Usable is not asked. They go with the
        // Connection, so after Close the result is 0.
        const auto found = connections_.find(port);
        if (found != connections_.end())
            dropped = found->second->mbap.StaleReplies() + found->second->mbap.BrokenHeaders();
    });
    return dropped;
}

int32_t NetworkLibrary::OpenHere(const std::string& port) {
    Connection* connection = BeginConnect(port);
    if (!connection) return kFailed;
    QTcpSocket& socket = *connection->socket;
    socket.connectToHost(QString::fromStdString(connection->address.host), connection->address.port);
    // Blocks the I/O thread, so the other network ports stand still for up to 3 seconds;
    // OpenInBackgroundHere avoids that.
    if (!socket.waitForConnected(kConnectTimeoutMs)) return GiveUpConnecting(port, socket.errorString().toStdString());
    MakeUsable(port, *connection);
    return kOk;
}

void NetworkLibrary::OpenInBackgroundHere(const std::string& port, OpenDone done) {
    Connection* connection = BeginConnect(port);
    if (!connection) {
        done(kFailed);
        return;
    }
    // Kept in the Connection so that Close can also answer it.
    connection->opened = std::move(done);
    QTcpSocket& socket = *connection->socket;
    // Success, error and time limit all end here, and the first to be handled decides. It carries
    // the attempt's number instead of a pointer, because the Connection may be destroyed before
    // the posted call runs.
    const auto end = [this, port, attempt = connection->attempt](bool connected) {
        io_.Post([this, port, attempt, connected] { EndBackgroundOpen(port, attempt, connected); });
    };
    // Wired before the connect starts: a refusal may come from inside connectToHost itself.
    QObject::connect(&socket, &QTcpSocket::connected, &socket, [end] { end(true); });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &socket, [end] { end(false); });
    connection->connectLimit = std::make_unique<QTimer>();
    connection->connectLimit->setSingleShot(true);
    QObject::connect(connection->connectLimit.get(), &QTimer::timeout, connection->connectLimit.get(),
                     [end] { end(false); });
    connection->connectLimit->start(kConnectTimeoutMs);
    socket.connectToHost(QString::fromStdString(connection->address.host), connection->address.port);
}

void NetworkLibrary::EndBackgroundOpen(const std::string& port, uint64_t attempt, bool connected) {
    const auto found = connections_.find(port);
    // If attempt 7 was closed and the port opened again as 8, a late end of 7 stops here. So does
    // a second end of the same attempt, its entry being gone or no longer connecting.
    if (found == connections_.end() || found->second->attempt != attempt || !found->second->connecting) return;
    Connection& connection = *found->second;
    // Taken out first, since GiveUpConnecting destroys the Connection that holds it.
    const OpenDone done = std::move(connection.opened);
    QTcpSocket& socket = *connection.socket;
    // The state is asked again because the socket may have dropped between its signal and this
    // pass.
    if (connected && socket.state() == QAbstractSocket::ConnectedState) {
        MakeUsable(port, connection);
        // Called after MakeUsable, so that done can use the port straight away.
        if (done) done(kOk);
        return;
    }
    // No word from the socket means the limit ran out first.
    const std::string why =
        socket.error() == QAbstractSocket::UnknownSocketError
            ? QCoreApplication::translate("QAbstractSocket", "Socket operation timed out").toStdString()
            : socket.errorString().toStdString();
    // Destroys the socket, so its error text had to be copied out before; `connection` and
    // `socket` must not be used below.
    GiveUpConnecting(port, why);
    if (done) done(kFailed);
}

// Only prepares the socket and leaves connectToHost to the caller, since a background open has its
// signals to wire first.
NetworkLibrary::Connection* NetworkLibrary::BeginConnect(const std::string& port) {
    const NetworkAddressParse parse = ParseNetworkAddress(port);
    if (!parse.address) {
        GiveUpConnecting(port, AddressProblemText(parse.problem));
        return nullptr;
    }
    // A lost connection counts as well until it is closed.
    if (connections_.count(port) != 0) {
        // Kept apart from GiveUpConnecting: the connection already there is not ours to end.
        std::lock_guard<std::mutex> lock(sharedMutex_);
        openErrors_[port] = "already open";
        return nullptr;
    }
    auto connection = std::make_unique<Connection>();
    connection->address = *parse.address;
    connection->attempt = ++attempts_;
    connection->socket = std::make_unique<QTcpSocket>();
    // Straight to the gateway: a system proxy is for web traffic, not for a field bus.
    connection->socket->setProxy(QNetworkProxy::NoProxy);
    // Stays good after the move: the map holds a unique_ptr, so the Connection itself keeps its
    // place.
    Connection* begun = connection.get();
    connections_.emplace(port, std::move(connection));
    return begun;
}

int32_t NetworkLibrary::GiveUpConnecting(const std::string& port, const std::string& why) {
    const auto found = connections_.find(port);
    // Only an attempt still connecting is removed. With no entry, as after an address that did not
    // parse, just the reason is recorded.
    if (found != connections_.end() && found->second->connecting) {
        found->second->socket->disconnect();
        found->second->socket->abort();
        connections_.erase(found);
    }
    std::lock_guard<std::mutex> lock(sharedMutex_);
    openErrors_[port] = why;
    return kFailed;
}

void NetworkLibrary::MakeUsable(const std::string& port, Connection& connection) {
    connection.connecting = false;
    // Never inside the timer's own timeout signal, because EndBackgroundOpen runs as a posted
    // call.
    connection.connectLimit.reset();
    QTcpSocket& socket = *connection.socket;
    socket.disconnect();  // the background open's own wiring
    // A request is one small write, waiting for its reply: never held back to fill a segment.
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    AskForQuickAcks(socket.socketDescriptor());
    socket.setReadBufferSize(kReadBufferLimit);
    // The handlers hold the port's name and look the connection up each time; with the socket as
    // context they end with it.
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this, port] { ReceiveHere(port); });
    QObject::connect(&socket, &QTcpSocket::disconnected, &socket, [this, port] { MarkLost(port); });
    // One drop can raise both signals; MarkLost acts on the first.
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &socket, [this, port] { MarkLost(port); });
    connection.gather = std::make_unique<QTimer>();
    connection.gather->setSingleShot(true);
    connection.gather->setInterval(kLongestGatherMs);
    QObject::connect(connection.gather.get(), &QTimer::timeout, connection.gather.get(),
                     [this, port] {
                         {
                             std::lock_guard<std::mutex> lock(sharedMutex_);
                             const auto found = usable_.find(port);
                             // Gathering is over for this reply: pieces that come later are each
                             // notified as they arrive.
                             if (found != usable_.end()) found->second.expectedReply = 0;
                         }
                         ScheduleNotification(port);
                     });
    std::lock_guard<std::mutex> lock(sharedMutex_);
    // Comes last, so that Write accepts nothing before the handlers and the timer are in place. A
    // fresh entry also starts the transaction ids over.
    usable_[port] = Shared{};
    openErrors_.erase(port);
}

NetworkLibrary::Connection* NetworkLibrary::Usable(const std::string& port) {
    const auto found = connections_.find(port);
    // Bytes received before a loss can therefore no longer be read after it.
    if (found == connections_.end() || found->second->connecting || found->second->connectionLost) return nullptr;
    return found->second.get();
}

// A Modbus TCP request goes as one frame with the next transaction id, and only the reply to
// that one is awaited from then on.
void NetworkLibrary::SendHere(const std::string& port, const std::vector<uint8_t>& bytes, uint16_t transaction) {
    Connection* connection = Usable(port);
    // The port may have been closed or lost since Write accepted the bytes; they are then dropped.
    if (!connection) return;
    if (!connection->ModbusTcp()) {
        connection->socket->write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return;
    }
    const std::vector<uint8_t> frame =
        MbapFromRtu(bytes.data(), bytes.size(), transaction, connection->address.unit);
    if (frame.empty()) return;
    // Set before the write, so that the reply is matched against this id; bytes[0] is the address
    // byte of the RTU frame.
    connection->mbap.Expect(transaction, bytes[0]);
    connection->socket->write(reinterpret_cast<const char*>(frame.data()), qint64(frame.size()));
}

void NetworkLibrary::ReceiveHere(const std::string& port) {
    Connection* connection = Usable(port);
    if (!connection) return;
    const QByteArray data = connection->socket->readAll();
    AskForQuickAcks(connection->socket->socketDescriptor());
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    if (connection->ModbusTcp()) {
        // One read may complete no reply, one or several, as TCP keeps no message boundaries.
        for (const std::vector<uint8_t>& reply : connection->mbap.Feed(bytes, size_t(data.size())))
            KeepReceived(*connection, reply.data(), reply.size());
    } else {
        KeepReceived(*connection, bytes, size_t(data.size()));
    }
    // The empty check must come first, because ReplyStillComing takes the front byte of the
    // buffer.
    if (connection->received.empty() || ReplyStillComing(port, *connection)) return;
    ScheduleNotification(port);
}

void NetworkLibrary::KeepReceived(Connection& connection, const uint8_t* bytes, size_t length) {
    auto& received = connection.received;
    received.insert(received.end(), bytes, bytes + length);
    // Drops the oldest bytes: 3 over the limit means the first 3 go. A port nobody reads thus
    // cannot grow without end.
    if (received.size() > size_t(kReadBufferLimit))
        received.erase(received.begin(), received.end() - kReadBufferLimit);
}

// A reply that a gateway hands on in pieces is gathered until it is whole (or shorter than
// expected but complete, an exception), so that the master wakes once for it; at most
// kLongestGatherMs, after which what came is notified as it is.
bool NetworkLibrary::ReplyStillComing(const std::string& port, Connection& connection) {
    {
        std::lock_guard<std::mutex> lock(sharedMutex_);
        const auto found = usable_.find(port);
        if (found == usable_.end() || found->second.expectedReply == 0) return false;
        const auto& held = connection.received;
        const Assessment assessment = AssessHeldBytes(held.data(), held.size(), held.front());
        // With 25 bytes expected, a first piece of 10 that assesses as NeedMore is held back; 15
        // more make 25 and it is whole. A shorter reply counts as whole once the assessment is
        // anything but NeedMore.
        const bool whole = assessment.kind != Assessment::Kind::NeedMore ||
                           held.size() >= size_t(found->second.expectedReply);
        if (!whole) {
            // Not restarted by later pieces, so the 50 ms run from the first incomplete one.
            if (!connection.gather->isActive()) connection.gather->start();
            return true;
        }
        // Used up: until the next ExpectReply, further bytes are notified without gathering.
        found->second.expectedReply = 0;
    }
    // Left running, it would wipe the expected length of the next request and notify too early.
    connection.gather->stop();
    return false;
}

// Said once; the socket is let go on the next pass of the thread, not inside its own signal.
void NetworkLibrary::MarkLost(const std::string& port) {
    const auto found = connections_.find(port);
    if (found == connections_.end() || found->second->connectionLost) return;
    // The entry stays in connections_, so that Close still finds the port.
    found->second->connectionLost = true;
    {
        std::lock_guard<std::mutex> lock(sharedMutex_);
        usable_.erase(port);
    }
    io_.Post([this, port] {
        const auto still = connections_.find(port);
        // The port may have been closed and opened again before this pass; the new connection is
        // not lost and is left alone.
        if (still == connections_.end() || !still->second->connectionLost) return;
        still->second->gather->stop();
        still->second->socket->abort();
        // Told last, when the gather timer and the socket have already stopped.
        TellLoss(still->second->notifications);
    });
}

}  // namespace veltro9
