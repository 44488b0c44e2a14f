#pragma once
// Fresh process-wide objects for one test: the window under test works on these instead of the
// program's globals. The serial library is a fake unless the test passes a real one; paraset.ini
// lives in a temporary folder.

#include <QTemporaryDir>
#include <atomic>
#include <cstdint>

#include "app_context.h"
#include "fake_serial_library.h"

class TestContext {
public:
    TestContext() : TestContext(fake) {}
    explicit TestContext(veltro9::SerialLibrary& library)
        : library_(library),
          usart(&library),
          context{usart,
                  sysTimer,
                  communication,
                  registerImage,
                  library,
                  messageLanguage,
                  {(folder.path() + "/program/paraset.ini").toStdString(),
                   (folder.path() + "/config/paraset.ini").toStdString()}} {
        communication.Attach(library_, usart, registerImage);
    }
    TestContext(const TestContext&) = delete;
    TestContext& operator=(const TestContext&) = delete;

    QTemporaryDir folder;
    veltro9::testing::FakeSerialLibrary fake;

private:
    veltro9::SerialLibrary& library_;

public:
    veltro9::USART usart;
    veltro9::SYS_TIMER sysTimer;
    veltro9::COMMUNICATION communication;
    veltro9::RegisterImage registerImage;
    std::atomic<uint8_t> messageLanguage{0};
    AppContext context;
};
