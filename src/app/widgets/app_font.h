#pragma once
// The windows' fonts at 11 px, with installed fallbacks when the designed families are missing.

#include <QFont>

enum class AppFontRole { Controls, AboutBase };

QFont AppFont(AppFontRole role);
