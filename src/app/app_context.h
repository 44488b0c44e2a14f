#pragma once
// The process-wide objects the main window works on. The program passes its globals; tests pass
// their own instances, so each test starts from fresh state.

#include <atomic>
#include <cstdint>

#include "device/register_image.h"
#include "modbus/communication.h"
#include "modbus/sys_timer.h"
#include "paraset.h"
#include "link/serial_library.h"
#include "link/usart.h"

struct AppContext {
    veltro9::USART& usart;
    veltro9::SYS_TIMER& sysTimer;
    veltro9::COMMUNICATION& communication;
    veltro9::RegisterImage& registerImage;
    veltro9::SerialLibrary& library;
    std::atomic<uint8_t>& messageLanguage;  // set by the language menu
    veltro9::ParasetLocation paraset;
};
