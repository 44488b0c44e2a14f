#include "qt_serial_library.h"

#include <QSerialPort>
#include <QString>

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "low_latency.h"
#include "link/line_codes.h"
#include "link/port_name.h"
#include "serial_device.h"

namespace veltro9 {

namespace {

constexpr int32_t kFailed = IoThreadLibrary::kFailed;

struct ParityRow {
    Parity parity;
    QSerialPort::Parity qt;
};
constexpr ParityRow kParities[] = {
    {Parity::None, QSerialPort::NoParity},
    {Parity::Even, QSerialPort::EvenParity},
    {Parity::Odd, QSerialPort::OddParity},
};

QSerialPort::Parity QtParity(Parity parity) {
    for (const auto& row : kParities)
        if (row.parity == parity) return row.qt;
    return QSerialPort::NoParity;
}

// Errors after which the device is taken as gone (unplugged adapter, pty whose master closed).
constexpr QSerialPort::SerialPortError kDeviceLossErrors[] = {
    QSerialPort::ResourceError,
    QSerialPort::ReadError,
    QSerialPort::WriteError,
};

bool IsDeviceLoss(QSerialPort::SerialPortError error) {
    return std::find(std::begin(kDeviceLossErrors), std::end(kDeviceLossErrors), error) !=
           std::end(kDeviceLossErrors);
}

// A pseudo-terminal has no wire and the kernel refuses parity on it; the line mode is still
// taken, so that the simulated driver can be used with any parity choice.
bool ApplyLineFormat(QSerialPort& serial, const LineFormat& format) {
    const bool parityTaken =
        serial.setParity(QtParity(format.parity)) || IsPseudoTerminal(serial);
    return parityTaken && serial.setDataBits(static_cast<QSerialPort::DataBits>(format.dataBits)) &&
           serial.setStopBits(format.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
}

int32_t ClampToResult(qint64 value) {
    if (value < 0) return kFailed;
    return static_cast<int32_t>(std::min<qint64>(value, std::numeric_limits<int32_t>::max()));
}

bool ValidBuffer(const void* buffer, int32_t length) {
    return length >= 0 && (buffer != nullptr || length == 0);
}

// The longest pause taken to gather a reply: a reply still missing after it comes byte by byte.
constexpr std::chrono::milliseconds kLongestGather{100};

// What the line needs to carry `bytes` characters, and one character more for the sender's own
// pace. Not a USB adapter's whole 1 ms frame on top: a last piece that comes later than this
// costs one more wake-up, while waiting out the frame would cost every reply a millisecond.
std::chrono::microseconds LineTime(const QSerialPort& serial, int64_t bytes) {
    const int64_t baud = serial.baudRate();
    if (baud <= 0) return std::chrono::microseconds{0};
    const int64_t bitsPerCharacter = 1 + serial.dataBits() + (serial.parity() == QSerialPort::NoParity ? 0 : 1) +
                                     (serial.stopBits() == QSerialPort::TwoStop ? 2 : 1);
    return std::chrono::microseconds{(bytes + 1) * bitsPerCharacter * 1000000 / baud};
}

}  // namespace

struct QtSerialLibrary::OpenPort {
    std::unique_ptr<QSerialPort> serial;
    Notifications notifications;
    int32_t readTimeout = 0;
    int32_t writeTimeout = 0;
    bool deviceLost = false;
};

QtSerialLibrary::QtSerialLibrary() = default;

QtSerialLibrary::~QtSerialLibrary() { Shutdown(); }

// The ports are closed on their own thread, before it ends.
void QtSerialLibrary::CloseAllHere() {
    {
        std::lock_guard<std::mutex> lock(linesMutex_);
        lines_.clear();
    }
    ports_.clear();
}

IoThreadLibrary::Notifications* QtSerialLibrary::NotificationsOf(const std::string& port) {
    OpenPort* open = UsablePort(port);
    return open ? &open->notifications : nullptr;
}

int64_t QtSerialLibrary::BytesWaiting(const std::string& port) {
    OpenPort* open = UsablePort(port);
    return open ? open->serial->bytesAvailable() : 0;
}

int32_t QtSerialLibrary::Open(const std::string& port) {
    return OnIoThread([&] { return OpenHere(port); });
}

int32_t QtSerialLibrary::SetLine(const std::string& port, int32_t baudCode, int32_t lineMode) {
    return OnIoThread([&] { return SetLineHere(port, baudCode, lineMode); });
}

int32_t QtSerialLibrary::SetTimeouts(const std::string& port, int32_t readTimeout,
                                     int32_t writeTimeout) {
    return OnIoThread([&] { return SetTimeoutsHere(port, readTimeout, writeTimeout); });
}

int32_t QtSerialLibrary::WaitingCount(const std::string& port) {
    return OnIoThread([&] { return WaitingCountHere(port); });
}

int32_t QtSerialLibrary::Read(const std::string& port, uint8_t* buffer, int32_t length) {
    return OnIoThread([&] { return ReadHere(port, buffer, length); });
}

// Any thread writes straight to the device, keeping the order of its calls; bytes the device
// cannot take at once go to the I/O thread, and the writes after them follow them there until
// the device has taken them all.
int32_t QtSerialLibrary::Write(const std::string& port, const uint8_t* buffer, int32_t length) {
    if (!ValidBuffer(buffer, length)) return kFailed;
    std::lock_guard<std::mutex> lock(linesMutex_);
    const auto found = lines_.find(port);
    if (found == lines_.end()) return kFailed;
    LineEnd& line = found->second;
    size_t taken = 0;
    if (line.handedOver == 0 && !line.draining) {
        const int64_t written = WriteWhatFits(line.fd, buffer, size_t(length));
        if (written < 0) return kFailed;
        taken = size_t(written);
    }
    if (taken == size_t(length)) return length;
    std::vector<uint8_t> rest(buffer + taken, buffer + length);
    if (!io_.Post([this, port, rest = std::move(rest)] { FinishWriteHere(port, rest); })) return kFailed;
    ++line.handedOver;
    return length;
}

int32_t QtSerialLibrary::Close(const std::string& port) {
    return OnIoThread([&] { return CloseHere(port); });
}

void QtSerialLibrary::ExpectReply(const std::string& port, int32_t bytes) {
    std::lock_guard<std::mutex> lock(linesMutex_);
    const auto found = lines_.find(port);
    if (found != lines_.end()) found->second.expectedReply = std::max(bytes, 0);
}

int32_t QtSerialLibrary::TakeExpectedReply(const std::string& port) {
    std::lock_guard<std::mutex> lock(linesMutex_);
    const auto found = lines_.find(port);
    if (found == lines_.end()) return 0;
    return std::exchange(found->second.expectedReply, 0);
}

int32_t QtSerialLibrary::DiscardInput(const std::string& port) {
    return OnIoThread([&] { return DiscardInputHere(port); });
}

// What the port holds and what the device's queue holds, both: bytes there before the port was
// opened are in the queue, where the port has not looked yet.
int32_t QtSerialLibrary::DiscardInputHere(const std::string& port) {
    OpenPort* open = UsablePort(port);
    if (!open) return kFailed;
    const qint64 discarded = open->serial->bytesAvailable() + BytesInDevice(*open->serial);
    open->serial->clear(QSerialPort::Input);
    return ClampToResult(discarded);
}

int32_t QtSerialLibrary::OpenHere(const std::string& port) {
    if (port.empty() || ports_.count(port) != 0) return kFailed;
    auto serial = std::make_unique<QSerialPort>();
    serial->setPortName(QString::fromStdString(DevicePathForPort(port)));
    // QSerialPort takes the device exclusively: a lock file and TIOCEXCL keep other openers out.
    if (!serial->open(QIODevice::ReadWrite)) return kFailed;
    QObject::connect(serial.get(), &QSerialPort::readyRead, serial.get(),
                     [this, port] {
                         DiscardBeyondLimit(port);
                         if (!GatherRestOfReply(port)) ScheduleNotification(port);
                     });
    QObject::connect(serial.get(), &QSerialPort::bytesWritten, serial.get(),
                     [this, port] { NoteWriteDrained(port); });
    QObject::connect(serial.get(), &QSerialPort::errorOccurred, serial.get(),
                     [this, port](QSerialPort::SerialPortError error) {
                         if (IsDeviceLoss(error)) MarkDeviceLost(port);
                     });
    const int fd = DeviceDescriptor(*serial);
    // Where the adapter's driver has the mode; a pseudo-terminal has none, which is no failure.
    AskForLowLatency(fd);
    auto entry = std::make_unique<OpenPort>();
    entry->serial = std::move(serial);
    ports_.emplace(port, std::move(entry));
    AddLine(port, fd);
    return kOk;
}

int32_t QtSerialLibrary::SetLineHere(const std::string& port, int32_t baudCode, int32_t lineMode) {
    OpenPort* open = UsablePort(port);
    const std::optional<LineFormat> format = LineFormatForMode(lineMode);
    const std::optional<int32_t> baud = BaudRateForCode(baudCode);
    const bool knownBaud = baud.has_value() || baudCode == kBaudCodeAdapterDefault;
    if (!open || !format || !knownBaud) return kFailed;
    QSerialPort& serial = *open->serial;
    if (baud && !serial.setBaudRate(*baud)) return kFailed;
    return ApplyLineFormat(serial, *format) ? kOk : kFailed;
}

// The time-outs are kept for the port; reads and writes here never block, so nothing uses them.
int32_t QtSerialLibrary::SetTimeoutsHere(const std::string& port, int32_t readTimeout,
                                         int32_t writeTimeout) {
    OpenPort* open = UsablePort(port);
    if (!open || readTimeout < 0 || writeTimeout < 0) return kFailed;
    open->readTimeout = readTimeout;
    open->writeTimeout = writeTimeout;
    return kOk;
}

int32_t QtSerialLibrary::WaitingCountHere(const std::string& port) {
    OpenPort* open = UsablePort(port);
    return open ? ClampToResult(open->serial->bytesAvailable()) : kFailed;
}

int32_t QtSerialLibrary::ReadHere(const std::string& port, uint8_t* buffer, int32_t length) {
    OpenPort* open = UsablePort(port);
    if (!open || !ValidBuffer(buffer, length)) return kFailed;
    if (length == 0) return 0;
    return ClampToResult(open->serial->read(reinterpret_cast<char*>(buffer), length));
}

// QSerialPort keeps what the device cannot take yet and hands it on when the device is ready.
// Not flushed: a write into a full device fails with EAGAIN, which QSerialPort reports as the
// error of a vanished device.
void QtSerialLibrary::FinishWriteHere(const std::string& port, const std::vector<uint8_t>& bytes) {
    OpenPort* open = UsablePort(port);
    if (open) open->serial->write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    std::lock_guard<std::mutex> lock(linesMutex_);
    const auto found = lines_.find(port);
    if (found == lines_.end()) return;
    --found->second.handedOver;
    found->second.draining = open && open->serial->bytesToWrite() > 0;
}

void QtSerialLibrary::NoteWriteDrained(const std::string& port) {
    OpenPort* open = UsablePort(port);
    if (!open || open->serial->bytesToWrite() > 0) return;
    std::lock_guard<std::mutex> lock(linesMutex_);
    const auto found = lines_.find(port);
    if (found != lines_.end()) found->second.draining = false;
}

// A port whose device was lost is still closed with success, so the operator can open it again.
int32_t QtSerialLibrary::CloseHere(const std::string& port) {
    const auto found = ports_.find(port);
    if (found == ports_.end()) return kFailed;
    RemoveLine(port);
    ports_.erase(found);
    return kOk;
}

QtSerialLibrary::OpenPort* QtSerialLibrary::UsablePort(const std::string& port) {
    const auto found = ports_.find(port);
    if (found == ports_.end() || found->second->deviceLost) return nullptr;
    return found->second.get();
}

void QtSerialLibrary::DiscardBeyondLimit(const std::string& port) {
    OpenPort* open = UsablePort(port);
    if (!open) return;
    const qint64 excess = open->serial->bytesAvailable() - kReadBufferLimit;
    if (excess > 0) open->serial->skip(excess);
}

// A reply that arrives in pieces (a USB adapter hands on what each of its frames carried) is
// gathered by one pause as long as the line needs for the rest, instead of a wake-up per piece.
// Once per expected reply. True when more bytes came meanwhile: their arrival notifies; false
// when the notification is due now, so that a reply shorter than expected is never held back.
bool QtSerialLibrary::GatherRestOfReply(const std::string& port) {
    OpenPort* open = UsablePort(port);
    const int32_t expected = TakeExpectedReply(port);
    if (!open || expected == 0) return false;
    const int64_t missing = int64_t(expected) - open->serial->bytesAvailable();
    if (missing <= 0) return false;
    const auto pause = std::min<std::chrono::microseconds>(LineTime(*open->serial, missing), kLongestGather);
    if (pause.count() <= 0) return false;
    std::this_thread::sleep_for(pause);
    return BytesWaitingInDevice(*open->serial);
}

void QtSerialLibrary::MarkDeviceLost(const std::string& port) {
    const auto found = ports_.find(port);
    if (found == ports_.end() || found->second->deviceLost) return;
    found->second->deviceLost = true;
    RemoveLine(port);
    // Not closed inside QSerialPort's own signal: released on the next pass of the thread.
    io_.Post([this, port] { ReleaseLostDevice(port); });
}

void QtSerialLibrary::ReleaseLostDevice(const std::string& port) {
    const auto found = ports_.find(port);
    if (found == ports_.end() || !found->second->deviceLost) return;
    found->second->serial->close();
    TellLoss(found->second->notifications);
}

void QtSerialLibrary::AddLine(const std::string& port, int fd) {
    std::lock_guard<std::mutex> lock(linesMutex_);
    lines_[port] = LineEnd{fd};
}

// Taken under the lock that every write holds: once it is gone, no thread writes to the
// descriptor, which the port's close then frees.
void QtSerialLibrary::RemoveLine(const std::string& port) {
    std::lock_guard<std::mutex> lock(linesMutex_);
    lines_.erase(port);
}

}  // namespace veltro9
