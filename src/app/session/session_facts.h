#pragma once
// Which line, which driver and which program a saved traffic log or curve file came from: the
// line that opens such a file, so that a file sent on months later still says where it was made.

#include <QDateTime>
#include <QString>

class MasterSession;

struct SessionFacts {
    QString port;      // "/dev/pts/3"
    QString line;      // "9600 8N1"
    int address = 0;   // the device address requests go to
    QString deviceId;  // as the main window shows them; empty before the driver's reply held them
    QString firmware;
};

SessionFacts CurrentSessionFacts(MasterSession& session);

// "端口 /dev/pts/3，9600 8N1，设备地址 1", then with `withDevice` "，设备 ID 9，固件 V1.02" (each
// only once read), then "，程序版本 2.33"; in the language of the moment.
QString DescribeSession(const SessionFacts& facts, bool withDevice);

// "程序版本 2.33", the end of DescribeSession's text.
QString ProgramVersionText();

// "2026-12-17T08:51:02.123+01:00": ISO 8601 local time with milliseconds and the local offset.
QString IsoLocalTime(const QDateTime& time);
