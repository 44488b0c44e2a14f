#pragma once
// A master attached to a fake port that is open, as every sender and receive test needs it.

#include <gtest/gtest.h>

#include "device/register_image.h"
#include "fake_serial_library.h"
#include "modbus/communication.h"
#include "link/usart.h"

namespace veltro9::testing {

class AttachedMaster : public ::testing::Test {
protected:
    void SetUp() override {
        usart.Port = "ttyUSB0";
        usart.PortOpen = 1;
        master.Attach(library, usart, image);
    }

    FakeSerialLibrary library;
    USART usart;
    RegisterImage image;
    COMMUNICATION master;
};

}  // namespace veltro9::testing
