#pragma once
// The maker's contact lines shown in the About window, kept in one place.

struct AboutInfo {
    const char* version;
    const char* phone;
    const char* messagingNumber;
    const char* shopUrl;
    const char* siteUrl;
    const char* ownerChinese;
    const char* ownerEnglish;
};

inline constexpr AboutInfo kAboutInfo{
    "V2.33",
    "400-000-0000",
    "000000000",
    "https://shop.example.com/veltro9",
    "https://www.example.com/veltro9",
    "VELTRO-9 驱动器制造商 版权所有",
    "Copyright VELTRO-9 driver maker",
};
