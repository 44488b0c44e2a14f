// The command line read into Options, and what the trace says about frames: no port, no driver.

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "cli_options.h"
#include "driver_link.h"
#include "exit_status.h"
#include "frame_trace.h"

namespace veltro9::cli {
namespace {

// Checks pure text and number work: each test hands in arguments, sizes or frame bytes and
// compares the result with values worked out by hand. The option tests go through Parse, which
// adds the program name and calls ParseCommandLine; bad input comes back as a Failure carrying a
// status and a message, good input as a filled Options. The time-out tests pass line settings and
// byte counts straight to the sizing functions. The frame tests turn hex text into bytes with
// FromHex and compare the sentence that describes them. FrameCase serves both frame tests, and no
// test depends on another having run.
Options Parse(std::vector<const char*> args) {
    // The program name fills the first slot, as in a real argument list, so a case's own arguments
    // begin with the command.
    QStringList list{QStringLiteral("veltro9-cli")};
    for (const char* arg : args) list << QString::fromUtf8(arg);
    return ParseCommandLine(list);
}

TEST(CliOptions, LineAndTransactionOptions) {
    const Options o = Parse({"info", "-p", "ttyUSB0", "-b", "115200", "--parity", "even", "-a", "0x10",
                             "--timeout", "250", "--retries", "0", "--json", "--trace"});
    EXPECT_EQ(o.command, "info");
    EXPECT_EQ(o.port, "ttyUSB0");
    EXPECT_EQ(o.line.baud, 115200);
    // Even parity selects line mode 11; without --parity the mode is 3, as the defaults test
    // shows.
    EXPECT_EQ(o.line.lineMode, 11);
    // Addresses may be given in hexadecimal: 0x10 is 16.
    EXPECT_EQ(o.address, 16);
    EXPECT_EQ(o.timeoutMs, 250);
    EXPECT_EQ(o.retries, 0);
    EXPECT_TRUE(o.json);
    EXPECT_TRUE(o.trace);
}

TEST(CliOptions, DefaultsAreTheWindowsStartSettings) {
    const Options o = Parse({"backup", "x.ini", "--port", "/dev/pts/3"});
    EXPECT_EQ(o.line.baud, 9600);
    EXPECT_EQ(o.line.lineMode, 3);
    EXPECT_EQ(o.address, 1);
    EXPECT_EQ(o.timeoutMs, 0);
    EXPECT_EQ(o.retries, 2);
    // Only the file name is left as an argument; --port and its value are taken out, although they
    // come after it.
    EXPECT_EQ(o.arguments, std::vector<std::string>{"x.ini"});
}

TEST(CliOptions, ScanTakesListsAndARangeAndNoRetries) {
    // The baud list is one argument with a space after its comma, so the parser has to tolerate
    // blanks between items.
    const Options o = Parse({"scan", "-p", "p", "--baud", "9600, 115200", "--parity", "all", "--address", "5-9"});
    EXPECT_EQ(o.scanBauds, (std::vector<int32_t>{9600, 115200}));
    EXPECT_EQ(o.scanLineModes, (std::vector<int32_t>{3, 11, 27, 7}));
    EXPECT_EQ(o.scanFirst, 5);
    EXPECT_EQ(o.scanLast, 9);
    // A scan makes a single attempt per try, where the other commands default to 2 retries.
    EXPECT_EQ(o.retries, 0);
    const Options all = Parse({"scan", "-p", "p"});
    EXPECT_EQ(all.scanBauds, std::vector<int32_t>{9600});
    EXPECT_EQ(all.scanFirst, 1);
    // Without --address the scan covers 1 to 247, the addresses Modbus gives to single devices; 0
    // is the broadcast address.
    EXPECT_EQ(all.scanLast, 247);
}

// Commands that work on several drivers fill addresses: the list is expanded, sorted and freed of
// duplicates, so 9,1,3,5-7,3 becomes 1,3,5,6,7,9. A command for one driver, such as get, fills
// address instead.
TEST(CliOptions, AddressListsForTheCommandsOfManyDrivers) {
    EXPECT_EQ(Parse({"backup", "dir", "-p", "p", "-a", "9,1,3, 5-7,3"}).addresses,
              (std::vector<uint8_t>{1, 3, 5, 6, 7, 9}));
    EXPECT_EQ(Parse({"info", "-p", "p"}).addresses, std::vector<uint8_t>{1});
    EXPECT_EQ(Parse({"get", "40", "-p", "p", "-a", "17"}).address, 17);
}

TEST(CliOptions, RegistersByNumberOrKey) {
    const Options get = Parse({"get", "rate_current..0x39", "-p", "p"});
    EXPECT_EQ(get.readFirst, 40);
    // A range includes both ends and may mix a key with a number: rate_current is R40 and 0x39 is
    // 57, so 57 - 40 + 1 = 18 registers.
    EXPECT_EQ(get.readCount, 18);
    const Options set = Parse({"set", "POLSE=8", "32=-1", "0x21=0xFFFF", "-p", "p"});
    // Must be an ASSERT: the lines below index writes, and a shorter vector would be read past its
    // end.
    ASSERT_EQ(set.writes.size(), 3u);
    // Keys match whatever their case: POLSE finds R45 just as polse does.
    EXPECT_EQ(set.writes[0].address, 45);
    EXPECT_EQ(set.writes[0].values, std::vector<uint16_t>{8});
    // A negative number is stored as its 16-bit two's complement, so -1 becomes 0xFFFF.
    EXPECT_EQ(set.writes[1].values, std::vector<uint16_t>{0xFFFF});
    EXPECT_EQ(set.writes[2].address, 33);
    // A key's value as a backup file holds it, a register number's as the register's word, and the
    // phase sequence as the motor page's text: one meaning of each.
    const Options phase = Parse({"set", "phase_1_2=0x0301", "46=0x0301", "phase=3,1,2,6,5,4", "-p", "p"});
    ASSERT_EQ(phase.writes.size(), 3u);
    // The same number gives two different words: under the key its bytes are swapped, 0x0301 to
    // 0x0103, while under register number 46 it goes out unchanged.
    EXPECT_EQ(phase.writes[0].values, std::vector<uint16_t>{0x0103});
    EXPECT_EQ(phase.writes[1].values, std::vector<uint16_t>{0x0301});
    EXPECT_EQ(phase.writes[2].address, 46);
    // Six digits fill three registers from R46 on, two to each, the first digit of a pair in the
    // low byte: 3,1 gives 0x0103, 2,6 gives 0x0602 and 5,4 gives 0x0405.
    EXPECT_EQ(phase.writes[2].values, (std::vector<uint16_t>{0x0103, 0x0602, 0x0405}));
    // The last value each key takes.
    EXPECT_EQ(Parse({"set", "usart_baudrate=4", "voltage_detect=1", "study_status=1", "polse=1", "-p", "p"}).writes.size(),
              4u);
}

// The message is a fragment that the error text must contain, not the whole text; the name only
// labels a failed case.
struct UsageCase {
    const char* name;
    std::vector<const char*> args;
    const char* message;
};

TEST(CliOptions, UsageErrorsNameWhatIsWrong) {
    const UsageCase cases[] = {
        {"no command", {}, "no command given"},
        {"no port", {"info"}, "no port given"},
        {"too many files", {"backup", "a", "b", "-p", "p"}, "usage: veltro9-cli backup FILE"},
        {"parity", {"info", "-p", "p", "--parity", "mark"}, "--parity: 'mark' is not one of"},
        {"a list where one driver is taken", {"step", "--to", "500", "-p", "p", "-a", "1,2"},
         "--address: '1,2' is not a whole number"},
        {"range backwards", {"diff", "f", "-p", "p", "-a", "9-5"}, "--address: '9-5' is not an address"},
        {"interval shorter than a reading", {"monitor", "-p", "p", "--interval", "20"},
         "--interval: 20 ms is shorter than one reading takes on the line at 9600 8N1 (47 ms)"},
        {"readdress to itself", {"readdress", "--from", "3", "--to", "3", "-p", "p"}, "are the same address"},
        {"readdress without --to", {"readdress", "--from", "3", "-p", "p"}, "readdress needs --from N and --to M"},
        {"readdress takes no --address", {"readdress", "--from", "3", "--to", "4", "-a", "3", "-p", "p"},
         "--address is not an option of 'readdress'"},
        {"phase digit twice", {"set", "phase=1,1,2,3,4,5", "-p", "p"}, "phase: '1,1,2,3,4,5' is not six different digits"},
        {"phase too short", {"set", "phase=1,2,3", "-p", "p"}, "is not six different digits"},
        {"scan range backwards", {"scan", "-p", "p", "--address", "9-5"}, "nor a range such as 5-9"},
        {"scan baud in the list", {"scan", "-p", "p", "--baud", "9600,300"}, "'300' is not one of"},
        {"retries", {"info", "-p", "p", "--retries", "x"}, "--retries: 'x' is not a whole number from 0 to 20"},
        {"range ends before it starts", {"get", "45..40", "-p", "p"}, "ends before it starts"},
        {"value not a number", {"set", "40=1.5", "-p", "p"}, "value '1.5' is not a 16-bit number"},
        {"broadcast as the driver's address", {"set", "device_add=0", "-p", "p"}, "its address must be 1-247"},
        {"address beyond the range", {"set", "81=248", "-p", "p"}, "its address must be 1-247"},
        // What a restore refuses for the same key, set refuses too, even for a dry run.
        {"phase digit 0", {"set", "phase=0,1,2,3,4,5", "--dry-run"}, "is not six different digits 1-6"},
        {"baud rate beyond the list", {"set", "usart_baudrate=9", "-p", "p"}, "usart_baudrate takes 0 to 4, not 9"},
        {"no pole pairs", {"set", "polse=0", "--dry-run"}, "polse takes 1 to 65535, not 0"},
        {"check box beyond on", {"set", "voltage_detect=2", "-p", "p"}, "voltage_detect takes 0 to 1, not 2"},
        {"learning state beyond the list", {"set", "study_status=5", "-p", "p"}, "study_status takes 0 to 1, not 5"},
        {"by register number", {"set", "0x52=5", "-p", "p"}, "usart_baudrate takes 0 to 4, not 5"},
        {"stop mode none", {"set", "motor_en_stop_mode=0xFFFF", "-p", "p"}, "motor_en_stop_mode takes 0 to 2"},
        {"phase pair digit 7", {"set", "phase_1_2=0x0107", "-p", "p"}, "two different digits 1-6"},
        {"phase pair twice the digit", {"set", "46=0x0202", "-p", "p"}, "two different digits 1-6"},
        // Another command's option is refused, never ignored: nothing may be written by mistake.
        {"backup --dry-run", {"backup", "f.ini", "-p", "p", "--dry-run"}, "--dry-run is not an option of 'backup'"},
        {"info --csv", {"info", "-p", "p", "--csv", "x.csv"}, "--csv is not an option of 'info'"},
        {"diff --interval", {"diff", "f.ini", "-p", "p", "--interval", "50"}, "--interval is not an option of 'diff'"},
        {"ports --port", {"ports", "-p", "p"}, "--port is not an option of 'ports'"},
        {"short name", {"ports", "-b", "9600"}, "--baud is not an option of 'ports'"},
    };
    for (const UsageCase& c : cases) {
        // A case that is accepted is reported and the loop goes on, so one run shows every case
        // that fails this way. Only Failure is caught; another exception type ends the test as
        // failed.
        try {
            Parse(c.args);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.Status(), ExitStatus::Usage) << c.name;
            // Searching for a fragment leaves the wording around it free to change, while the part
            // that names the wrong option or value stays fixed.
            EXPECT_NE(std::string(failure.what()).find(c.message), std::string::npos) << c.name << ": " << failure.what();
        }
    }
}

TEST(CliOptions, DryRunAndPortsNeedNoPort) {
    EXPECT_EQ(Parse({"restore", "f.ini", "--dry-run"}).dryRun, true);
    EXPECT_EQ(Parse({"set", "polse=9", "--dry-run"}).dryRun, true);
    EXPECT_EQ(Parse({"ports"}).command, "ports");
}

TEST(CliOptions, HelpListsEveryExitStatus) {
    const QString help = HelpText();
    // Walks the status table itself, so a row added there must also appear in the help, as two
    // spaces, the number, two spaces and the meaning.
    for (const ExitStatusRow& row : kExitStatuses)
        EXPECT_TRUE(help.contains(QStringLiteral("  %1  %2").arg(int(row.status)).arg(QString::fromUtf8(row.meaning))))
            << row.meaning;
}

// A command's own help: its synopsis, only its options, and an example.
TEST(CliOptions, EachCommandHasItsOwnHelp) {
    // Asking for help lifts the other demands: backup has neither FILE nor --port here, yet
    // parsing succeeds.
    EXPECT_TRUE(Parse({"backup", "--help"}).help);
    const QString backup = HelpText("backup");
    EXPECT_TRUE(backup.startsWith("Usage: veltro9-cli backup FILE|FOLDER")) << backup.toStdString();
    EXPECT_TRUE(backup.contains("--address")) << backup.toStdString();
    EXPECT_FALSE(backup.contains("--dry-run")) << backup.toStdString();
    EXPECT_TRUE(backup.contains("Example:\n  veltro9-cli backup")) << backup.toStdString();
    EXPECT_TRUE(HelpText("readdress").contains("--from N")) << HelpText("readdress").toStdString();
    // get and set list the keys REG may name, which the shell's completion offers too.
    for (const char* command : {"get", "set"})
        EXPECT_TRUE(HelpText(command).contains("\n  R40 rate_current\n")) << HelpText(command).toStdString();
    EXPECT_FALSE(HelpText("backup").contains("rate_current")) << HelpText("backup").toStdString();
    EXPECT_EQ(Parse({"readdress", "--from", "1", "--to", "7", "-p", "p"}).readdressTo, 7);
}

// The time-out: both frames on the wire, plus the driver's turnaround.
TEST(ReplyTimeout, SizedFromTheCharacterTime) {
    // The request and reply sizes are whole RTU frames in bytes, CRC included. Writing 18
    // registers takes 7 + 36 + 2 = 45 bytes, and the reply to reading them 3 + 36 + 2 = 41.
    struct Case {
        LineSetting line;
        size_t request, reply;
        int ms;
    } cases[] = {
        {{9600, 3}, 8, 11, 20 + kAnswerAllowanceMs},     // 19 × 10 bits = 190 bits: 19.8 ms, rounded up
        {{115200, 3}, 8, 41, 5 + kAnswerAllowanceMs},    // 490 bits: 4.25 ms
        {{115200, 11}, 8, 41, 5 + kAnswerAllowanceMs},   // 539 bits: 4.68 ms
        {{9600, 7}, 45, 8, 61 + kAnswerAllowanceMs},     // 53 × 11 bits: 60.7 ms
    };
    // Both frames' bytes times the bits per character, divided by the baud rate and rounded up to
    // whole milliseconds, plus the fixed allowance. Modes 7 and 11 take 11 bits per character and
    // mode 3 takes 10, so 45 + 8 bytes at 9600 in mode 7 are 583 bits, or 61 ms.
    for (const Case& c : cases) EXPECT_EQ(ReplyTimeoutMs(c.line, c.request, c.reply), c.ms) << DescribeLine(c.line);
    // The scan's allowance grows with the character time, above an adapter's latency.
    EXPECT_EQ(ScanAllowanceMs({115200, 3}), kScanAllowanceFloorMs);
    // The allowance is 24 character times unless the floor is higher. At 115200 those 240 bits
    // last only about 2.1 ms, so the floor applies there.
    EXPECT_EQ(ScanAllowanceMs({9600, 3}), 25);  // 24 × 10 bits: 25.0 ms
    EXPECT_EQ(ScanAllowanceMs({9600, 7}), 28);  // 24 × 11 bits: 27.5 ms
}

// One frame as hex digits, two per byte without separators, and the exact sentence expected for
// it.
struct FrameCase {
    const char* hex;
    const char* meaning;
};

// Reads two digits at a time and stops at the end of the text, so a last unpaired digit is
// dropped. A pair that does not start with a hex digit makes std::stoi throw, which fails the
// test.
Bytes FromHex(const char* hex) {
    Bytes bytes;
    for (const char* p = hex; p[0] && p[1]; p += 2) bytes.push_back(uint8_t(std::stoi(std::string(p, 2), nullptr, 16)));
    return bytes;
}

// The window's traffic log and the trace read a frame alike; the trace in English.
TEST(FrameTrace, RequestsAndRepliesInTheLogsWordsInEnglish) {
    // QCoreApplication keeps referring to argc and argv, so both must outlive it; the name is a
    // char array because argv needs writable strings.
    int argc = 1;
    char name[] = "cli_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    UseEnglishMeanings();
    // In the first frame 0028 is register 40 and 0012 a count of 18, hence R40–R57. The last is
    // the same frame with its final CRC byte changed, which must yield the CRC error and no
    // meaning.
    const FrameCase requests[] = {
        {"01030028001245CF", "read R40–R57 motor parameters at address 1"},
        {"0106002D00081805", "write R45 motor parameters = 8 at address 1"},
        {"051000500004080000000100020003AEB8", "write R80–R83 RS-485 parameters at address 5"},
        {"01030028001245CE", "CRC error"},
    };
    for (const FrameCase& c : requests) EXPECT_EQ(DescribeRequest(FromHex(c.hex)), c.meaning) << c.hex;
    const FrameCase replies[] = {
        {"010306000901020BB85A0A", "reply R0–R2 device information"},
        {"010306000901020BB85A0B", "CRC error"},
        {"0110002800120000", "CRC error"},
        {"011000280012C00C", "acknowledged R40–R57 motor parameters"},
        {"018302C0F1", "exception 02 illegal data address"},
    };
    // A read reply carries only a byte count, so its registers come from the request's range
    // passed in. A write acknowledgement names its own: 0028 and 0012 give R40–R57 despite the
    // range 0, 2 given here.
    for (const FrameCase& c : replies) EXPECT_EQ(DescribeReply(FromHex(c.hex), RequestRange{0, 2}), c.meaning) << c.hex;
}

// Bytes the assembly threw away while a reply was awaited, at address 1.
TEST(FrameTrace, BytesInPlaceOfAReplyAreNamed) {
    // A frame counts as a reply only if its CRC fits, wherever it starts among the bytes. The same
    // reply from address 5 is named once its CRC 68CA is there, and is just 9 bytes without it.
    const FrameCase cases[] = {
        {"050306000901020BB8", "9 bytes that are no reply"},  // no CRC
        {"050306000901020BB868CA", "reply from address 5, expected 1"},
        {"3AABAC26010306000901020BB85A0A", "a reply lost in 4 bytes of noise"},
        {"FF050306000901020BB868CA", "reply from address 5, expected 1, with 1 byte of noise"},
        {"3A", "1 byte that is no reply"},
    };
    // The second argument is the awaited address. A good frame from address 1 behind 4 other bytes
    // is therefore a lost reply, while one from address 5 is reported as coming from the wrong
    // driver.
    for (const FrameCase& c : cases) EXPECT_EQ(DescribeStrayBytes(FromHex(c.hex), 1), c.meaning) << c.hex;
}

}  // namespace
}  // namespace veltro9::cli
