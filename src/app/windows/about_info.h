#pragma once
// The maker's contact lines shown in the About window, kept in one place.

#include <QtGlobal>

struct AboutInfo {
    const char* version;
    const char* phone;
    const char* messagingNumber;
    const char* shopUrl;
    const char* siteUrl;
    const char* owner;  // translated like the window's own texts
};

inline constexpr AboutInfo kAboutInfo{
    "V2.33",
    "400-000-0000",
    "000000000",
    "https://shop.example.com/veltro9",
    "https://www.example.com/veltro9",
    QT_TRANSLATE_NOOP("TForm2", "VELTRO-9 驱动器制造商 版权所有"),
};
