// The master session without a window: what the serial I/O thread says (a write acknowledged, a
// device gone, bytes received) reaches the UI thread as the session's signals, and nothing does
// once the session has stopped or gone, though the library still holds what it called.

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

#include "device/register_map.h"
#include "session/master_session.h"
#include "scripted_serial_library.h"
#include "test_context.h"

namespace {

using veltro9::testing::ScriptedSerialLibrary;
using veltro9::testing::WithCrc;

constexpr char kPort[] = "ttyUSB1";

class SessionAlone : public ::testing::Test {
protected:
    void SetUp() override {
        objects.usart.Port = kPort;
        objects.usart.PortOpen = 1;
        library.SetReceiveNotification(kPort, session->MakeReceiveNotification(kPort), 1);
        library.SetLossNotification(kPort, session->MakeLossNotification(kPort));
    }

    // A parameter write of the PID block and its acknowledgement, cut on the "I/O thread".
    void WriteAndAcknowledge() {
        ASSERT_EQ(objects.communication.BeginParameterWrite(), veltro9::COMMUNICATION::Gate::Free);
        ASSERT_FALSE(objects.communication.SendWriteRegisters(0x4A, 6).empty());
        library.Feed(WithCrc({1, 0x10, 0x00, 0x4A, 0x00, 0x06}));
        library.Notification()(0);
    }

    ScriptedSerialLibrary library;
    TestContext objects{library};
    std::unique_ptr<MasterSession> session = std::make_unique<MasterSession>(objects.context);
};

TEST_F(SessionAlone, AnAcknowledgedWriteIsAnnouncedOnTheUiThreadUnlessMuted) {
    QSignalSpy acknowledged(session.get(), &MasterSession::WriteAcknowledged);
    WriteAndAcknowledge();
    EXPECT_EQ(acknowledged.count(), 0) << "handed over, not run on the I/O thread";
    QCoreApplication::processEvents();
    EXPECT_EQ(acknowledged.count(), 1);

    QCoreApplication::processEvents();  // the write window's wake-up
    objects.communication.WritePending = 0;
    session->MuteWriteAcknowledgements(true);
    WriteAndAcknowledge();
    QCoreApplication::processEvents();
    EXPECT_EQ(acknowledged.count(), 1) << "muted";
}

TEST_F(SessionAlone, ALostDeviceIsReportedWithItsPort) {
    QSignalSpy lost(session.get(), &MasterSession::PortLost);
    library.Loss()();
    QCoreApplication::processEvents();
    ASSERT_EQ(lost.count(), 1);
}

// The library may call its notifications on its own thread at any time, even after the session
// has stopped or has gone: the word then goes nowhere.
TEST_F(SessionAlone, NothingIsHandedOverOnceStoppedNorAfterTheSessionHasGone) {
    QSignalSpy acknowledged(session.get(), &MasterSession::WriteAcknowledged);
    QSignalSpy lost(session.get(), &MasterSession::PortLost);
    QSignalSpy appended(session.get(), &MasterSession::TrafficAppended);
    session->StopHandOvers();
    WriteAndAcknowledge();
    library.Loss()();
    QCoreApplication::processEvents();
    EXPECT_EQ(acknowledged.count() + lost.count() + appended.count(), 0);

    session.reset();
    library.Feed(WithCrc({1, 0x10, 0x00, 0x4A, 0x00, 0x06}));
    library.Notification()(0);
    library.Loss()();
    QCoreApplication::processEvents();
}

TEST_F(SessionAlone, OnlyAWholeLiveStatusIsReportedAsStored) {
    QSignalSpy stored(session.get(), &MasterSession::LiveStatusStored);
    std::vector<uint32_t> addresses;
    QObject::connect(session.get(), &MasterSession::ReplyWaiting, [&] {
        session->StoreReadReply([&](uint32_t address) { addresses.push_back(address); });
    });
    const auto store = [&](uint32_t start, uint32_t count) {
        std::vector<uint8_t> reply{1, 0x03, uint8_t(count * 2)};
        reply.resize(3 + count * 2, 0);
        session->HandOverReply({WithCrc(reply), start, count}, std::nullopt);
    };
    const veltro9::RegisterBlock live = veltro9::blocks::kLiveStatus;
    store(live.start, live.count - 1u);
    EXPECT_EQ(stored.count(), 0) << "part of the block";
    store(0, 3);
    EXPECT_EQ(stored.count(), 0) << "another block";
    addresses.clear();
    store(live.start, live.count);
    EXPECT_EQ(stored.count(), 1);
    EXPECT_EQ(addresses.size(), size_t(live.count)) << "each register told as stored";
}

}  // namespace
