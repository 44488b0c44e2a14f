#include "globals.h"

// One translation unit, so the order of construction is the order written here.
veltro9::PortLibrary SerialPortLibrary;
veltro9::USART USART(&SerialPortLibrary);
veltro9::SYS_TIMER SYS_TIMER;
veltro9::COMMUNICATION COMMUNICATION;
veltro9::RegisterImage RegisterImage;
std::atomic<uint8_t> MessageLanguage{0};
