#pragma once
// The process-wide objects, constructed in this order before the first window and destroyed in
// reverse after the last one; the serial library outlives them all, so USART can close its port.

#include <atomic>
#include <cstdint>

#include "device/register_image.h"
#include "modbus/communication.h"
#include "modbus/sys_timer.h"
#include "port_library.h"
#include "link/usart.h"

extern veltro9::PortLibrary SerialPortLibrary;
extern veltro9::USART USART;
extern veltro9::SYS_TIMER SYS_TIMER;
extern veltro9::COMMUNICATION COMMUNICATION;
extern veltro9::RegisterImage RegisterImage;
// 0 Chinese (the start value), 1 English; set by the language menu.
extern std::atomic<uint8_t> MessageLanguage;
