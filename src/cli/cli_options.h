#pragma once
// veltro9-cli's command line: the commands, the options, and every check that can be made
// before the port is opened, so that bad input sends nothing.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

namespace veltro9::cli {

// The port's line: baud rate and the library's line-mode word (8N1 = 3, 8E1 = 11, 8O1 = 27, 8N2 = 7).
struct LineSetting {
    int32_t baud = 9600;
    int32_t lineMode = 3;
};

// Registers from `address` on, written in one request: one value by 0x06, the phase text's three
// by 0x10. The values are the registers' words, in the driver's byte order.
struct RegisterWrite {
    uint16_t address;
    std::vector<uint16_t> values;
    std::string name;  // as given: "40", "polse", "phase"
};

struct Options {
    std::string command;
    std::vector<std::string> arguments;  // the command's own, checked below

    std::string port;
    LineSetting line;
    uint8_t address = 1;
    // info, get, set, backup, diff, restore, monitor: every driver to take in turn, ascending, each
    // once ("1,3,5-9"); the other commands take one, which is `address`.
    std::vector<uint8_t> addresses{1};
    bool addressGiven = false;  // recover: where the driver answers now, in place of the journal's
    int timeoutMs = 0;  // 0: sized from the line's character time
    int retries = 2;
    bool json = false;
    bool english = true;  // --lang en, or a locale that is not Chinese
    bool trace = false;
    std::string logFile;  // --log: every write appended there as a JSON line

    bool backupIntoFolder = false;  // backup of an address list: FILE is a folder
    bool dryRun = false;     // restore
    bool withLink = false;   // restore, diff: the link keys too
    int intervalMs = 1000;   // monitor
    std::string csvFile;     // monitor
    int count = 0;           // monitor: rows before it ends by itself, 0 = until Ctrl+C
    int maxFailures = 0;     // monitor: failed readings in a row that end it, 0 = never

    // scan: every combination of these
    std::vector<int32_t> scanBauds;
    std::vector<int32_t> scanLineModes;
    uint8_t scanFirst = 1;
    uint8_t scanLast = 247;

    // get: the registers from readFirst, readCount of them, the first of `reads` (each a register
    // or range as given, read in turn); set: the writes in order.
    uint16_t readFirst = 0;
    uint16_t readCount = 0;
    struct ReadRange {
        uint16_t first;
        uint16_t count;
    };
    std::vector<ReadRange> reads;
    // get kp ki kd: the PID page's gains by name, in the order given, each the high register of its pair.
    struct GainRead {
        std::string name;
        uint16_t address;
    };
    std::vector<GainRead> gainReads;
    std::vector<RegisterWrite> writes;

    // readdress: the driver's address now and the one it is to have
    uint8_t readdressFrom = 0;
    uint8_t readdressTo = 0;

    // step, tune: the target and where the step starts (without --from, the speed it finds), how
    // long each step is captured (0: the ramp's time and 2 s), and the operator's agreement.
    double stepTo = 0.0;  // tune: 0 for half the maximum speed
    double stepFrom = 0.0;
    bool stepFromGiven = false;
    double stepSeconds = 0.0;
    bool yes = false;
    std::string style = "standard";  // tune: smooth, standard or fast
    bool apply = false;              // tune: keep the tuned gains
    bool linkGuard = true;           // step, tune: R80 at 1 s for the test unless --no-link-guard

    bool help = false;
    bool version = false;
};

// Reads the arguments (argv[0] first). Throws Failure(Usage) with a message naming the bad part.
Options ParseCommandLine(const QStringList& arguments);

// The --help text: usage, commands, options and exit statuses; with a command, its synopsis, its
// own options and an example.
QString HelpText(const std::string& command = "");

// "115200 8N1" for the trace, the messages and the scan's results.
std::string DescribeLine(const LineSetting& line);
// Bits on the wire per character of the line: start, 8 data, parity, stop bits.
int BitsPerCharacter(int32_t lineMode);

// The wire time of `bytes` characters on the line, in whole milliseconds rounded up.
int ReadingWireMs(const LineSetting& line, size_t bytes);
// A live-status reading on the wire: the request and the reply of 16 registers.
inline constexpr size_t kLiveStatusReadBytes = 8 + 5 + 2 * 16;

inline constexpr int kHighestRegister = 255;   // the host mirror's last address
inline constexpr int kMostRegistersRead = 125;  // one 0x03 request

}  // namespace veltro9::cli
