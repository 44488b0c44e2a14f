/*
 * Checks how parameter backups in INI form are loaded, judged and written, using real files in a
 * folder made for the test. EveryKey builds a complete file from BackupOrder, LoadBackup carries
 * it into a RegisterImage and returns what the controls show, and Describe turns that into lines
 * to compare. CheckBackupFile and ReadDriverBackup get damaged or incomplete text to see what they
 * name, while WriteDriverBackup is followed by a reading of the saved file. Where a test must tell
 * a loaded register from one left alone, the image is filled with 0xAAAA first.
 */
#include "backup/backup_file.h"
#include "run_unprivileged.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace veltro9 {
namespace {

namespace fs = std::filesystem;

// Gives each test its own folder, named by process id and test name, so that test programs running
// side by side do not meet in the same files.
class BackupFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("veltro9-backup-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, so files of an earlier run that died before TearDown
        // are cleared before the test relies on what is missing.
        fs::remove_all(folder_);
        // A parameterized test has a slash in its name, which makes the path one level deeper;
        // create_directories makes the parent as well.
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }
    std::string WriteFixture(const std::string& text, const std::string& name = "backup.ini") {
        // Binary mode keeps CR, LF and zero bytes as given. The temporary stream closes at the end
        // of this statement, so the text is on file before the path is returned.
        std::ofstream(PathOf(name), std::ios::binary) << text;
        return PathOf(name);
    }

    fs::path folder_;
};

// What a control shows, as one line: its name and its text, item or check mark.
std::string Describe(const ShownValue& shown) {
    std::string line = std::string(shown.control) + " ";
    // Each kind reads only its own member of ShownValue. Nothing leaves the switch and takes the
    // last return, so such a control would still appear in the list and fail a comparison.
    switch (shown.kind) {
        case ShownValue::Kind::Text:
            return line + shown.text;
        case ShownValue::Kind::Item:
            return line + "item " + std::to_string(shown.item);
        case ShownValue::Kind::Check:
            return line + (shown.checked ? "checked" : "unchecked");
        case ShownValue::Kind::Nothing:
            break;
    }
    return line + "nothing";
}

std::vector<std::string> Describe(const std::vector<ShownValue>& shown) {
    std::vector<std::string> lines;
    for (const ShownValue& one : shown) lines.push_back(Describe(one));
    return lines;
}

// Every key of the file with one value, as "[SECTION]\nkey=value\n..." in the order written.
using KeyValues = std::vector<std::pair<std::string, std::string>>;

// Every key at `value`, but those of `values` at theirs.
std::string EveryKey(const std::string& value, const std::string& leftOut = "", const KeyValues& values = {}) {
    std::string text, section;
    for (const RegisterRow* key : BackupOrder()) {
        // Skipped before the heading is considered, so the key is absent altogether, not present
        // with an empty value.
        if (key->key == leftOut) continue;
        // A heading is written only when the section changes, and the assignment inside the
        // expression remembers it for the next key. This relies on BackupOrder keeping the keys of
        // a section together.
        if (BackupSection(*key) != section) text += "[" + (section = BackupSection(*key)) + "]\n";
        std::string own = value;
        for (const auto& [name, given] : values)
            if (name == key->key) own = given;
        text += std::string(key->key) + "=" + own + "\n";
    }
    return text;
}

// The phase 1,2,3,4,5,6 as the file holds it: the rest of the keys at 1 are values a driver takes.
const KeyValues kLearnedPhase = {{"phase_1_2", "258"}, {"phase_3_4", "772"}, {"phase_5_6", "1286"}};

// Every field shows once, in reading order: each pair after both its halves, the phase text after
// its three keys, and each voltage range whole.
TEST_F(BackupFileTest, EveryFieldShowsOnceInReadingOrder) {
    RegisterImage image;
    // No key is loaded with 0xAAAA here, so a register that reads 0 afterwards was written by the
    // load, and one that still holds the marker was not.
    for (uint32_t address = 40; address < 90; ++address) image.Set(address, 0xAAAA);
    const std::vector<std::string> expected = {
        "Edit6 0.00",    "Edit12 0",        "Edit4 0",       "Edit14 0",        "Edit17 0",
        "Edit37 0,0,0,0,0,0", "ComboBox8 item 0", "Edit8 0", "ComboBox3 item 0", "ComboBox9 item 0",
        "Edit19 0",      "Edit20 0",        "ComboBox10 item 0", "Edit22 0.00", "Edit28 0",
        "Edit9 0.00",    "Edit5 0",         "Edit7 0",       "Edit11 0",        "Edit13 0",
        "Edit54 0",      "Edit10 0",        "CheckBox2 unchecked", "Edit29 0.000", "Edit30 0.000",
        "Edit21 0.000",  "Edit27 0",        "Edit53 0",      "ComboBox11 item 0", "ComboBox12 item 0",
        "Edit15 0",      "Edit16 0",        "ComboBox4 item 0", "ComboBox6 item 0", "ComboBox7 item 0",
        "Edit18 0",
    };
    // The 43 keys make 36 lines: the three phase keys share one control and five pairs take one
    // each, so 43 - 2 - 5 = 36.
    EXPECT_EQ(Describe(LoadBackup(IniFile(WriteFixture(EveryKey("0"))), image)), expected);
    for (const RegisterRow* key : BackupOrder()) EXPECT_EQ(image.Get(key->address), 0) << key->key;
    EXPECT_EQ(image.Get(73), 0xAAAA) << "a register that is not backed up";
}

// A zero in place of a missing key could reach a driver: the field is left as it was, a pair and
// the phase text whole, and every other field loads.
TEST_F(BackupFileTest, AFieldWithAMissingKeyIsLeftAsItWas) {
    const struct {
        const char* missing;
        std::vector<uint32_t> untouched;  // the registers of the field left alone
        const char* control;
    } cases[] = {
        {"polse", {45}, "Edit17"},
        {"max_speed_l", {41, 42}, "Edit12"},
        {"speed_pi_d_h", {78, 79}, "Edit21"},
        {"phase_3_4", {46, 47, 48}, "Edit37"},
        {"canopen_heart_beat", {88}, "Edit18"},
    };
    for (const auto& c : cases) {
        RegisterImage image;
        // The marker goes into a new image for each case, otherwise registers loaded by the case
        // before would look like loaded ones here.
        for (uint32_t address = 40; address < 90; ++address) image.Set(address, 0xAAAA);
        const std::vector<std::string> shown =
            Describe(LoadBackup(IniFile(WriteFixture(EveryKey("7", c.missing))), image));
        // One line fewer than the 36 of a complete file: the incomplete field gives no line at
        // all, not one that says "nothing".
        EXPECT_EQ(shown.size(), 35u) << c.missing;
        // Searching from position 0 backwards can match only at the start of the line. The blank
        // after the name keeps a control such as Edit5 from matching Edit54.
        for (const std::string& line : shown) EXPECT_NE(line.rfind(std::string(c.control) + " ", 0), 0u) << line;
        for (const RegisterRow* key : BackupOrder()) {
            // Half a pair counts as the whole field: without max_speed_l, R41 must keep the marker
            // too, although max_speed_h is in the file.
            const bool left = std::count(c.untouched.begin(), c.untouched.end(), key->address) != 0;
            EXPECT_EQ(image.Get(key->address), left ? 0xAAAA : 7) << c.missing << " " << key->key;
        }
    }
}

// Why a file cannot be loaded, and which keys a usable one lacks, in reading order.
TEST_F(BackupFileTest, CheckSaysWhyAFileCannotBeLoadedAndWhichKeysItLacks) {
    using Problem = BackupFileCheck::Problem;
    // A folder can be opened by path yet not read as a file, so it has to give the system's reason
    // just as a missing name does.
    fs::create_directory(PathOf("folder.ini"));
    // The heading's 13 bytes come on top of the limit, and it is a section of a backup, so size
    // alone decides the outcome.
    WriteFixture("[MOTOR_PARA]\n" + std::string(IniFile::kMaxFileBytes, '\n'), "huge.ini");
    WriteFixture("[Desktop Entry]\nName=Veltro\n", "foreign.ini");
    // UTF-16 text, as an editor saves it: read as such, a backup of one section without its keys.
    WriteFixture(std::string("\xFF\xFE[\0M\0O\0T\0O\0R\0_\0P\0A\0R\0A\0]\0\n\0", 28), "utf16.ini");
    // The phase keys need their own values even in a complete file, because the 1 given to the
    // others is refused there. 258 is 1 * 256 + 2, the phases 1 and 2.
    WriteFixture(EveryKey("1", "", kLearnedPhase), "whole.ini");
    WriteFixture(EveryKey("1", "polse", kLearnedPhase), "no_polse.ini");
    // Starts from the accepted phase so that only the three keys added next are refused. EveryKey
    // writes them in BackupOrder, whatever their order in this list.
    KeyValues refused = kLearnedPhase;
    refused.insert(refused.end(), {{"usart_baudrate", "9"}, {"polse", "0"}, {"voltage_detect", "2"}});
    WriteFixture(EveryKey("1", "", refused), "refused.ini");
    // A phase key of 1 splits into the bytes 0 and 1, so the text would be 0,1,0,1,0,1, and 0 lies
    // outside 1-6.
    WriteFixture(EveryKey("1"), "phase_ones.ini");
    // Six of the 43 keys are here, which leaves 37 missing. The file still counts as usable:
    // missing keys are listed, but are no Problem.
    WriteFixture("[PID_PARA]\nspeed_pi_p_h=0\nspeed_pi_p_l=1\nspeed_pi_i_h=0\nspeed_pi_i_l=1\n"
                 "speed_pi_d_h=0\nspeed_pi_d_l=1\n", "pid_only.ini");
    const struct {
        const char* name;
        Problem problem;
        const char* reason;
        size_t missing;
        const char* firstMissing;
    } cases[] = {
        {"missing.ini", Problem::CannotRead, "No such file or directory", 0, ""},
        {"folder.ini", Problem::CannotRead, "Is a directory", 0, ""},
        {"huge.ini", Problem::TooLarge, "", 0, ""},
        {"foreign.ini", Problem::NotBackup, "", 0, ""},
        {"utf16.ini", Problem::None, "", 43, "MOTOR_PARA/rate_current"},
        {"whole.ini", Problem::None, "", 0, ""},
        {"no_polse.ini", Problem::None, "", 1, "MOTOR_PARA/polse"},
        {"pid_only.ini", Problem::None, "", 37, "MOTOR_PARA/rate_current"},
        {"refused.ini", Problem::RefusedValues, "", 0, ""},
        {"phase_ones.ini", Problem::RefusedValues, "", 0, ""},
    };
    // The file is read anew for each row. The reason is filled only where the system refused the
    // read; for the other problems the enum value says it all.
    for (const auto& c : cases) {
        const BackupFileCheck check = CheckBackupFile(IniFile(PathOf(c.name)));
        EXPECT_EQ(check.problem, c.problem) << c.name;
        EXPECT_EQ(check.reason, c.reason) << c.name;
        // Stops the test on a wrong count, because front() below must not be called on an empty
        // list.
        ASSERT_EQ(check.missingKeys.size(), c.missing) << c.name;
        if (c.missing != 0) {
            EXPECT_EQ(check.missingKeys.front(), c.firstMissing) << c.name;
        }
    }
    // Each value a driver would not take is named with the values it takes, in reading order.
    EXPECT_EQ(CheckBackupFile(IniFile(PathOf("refused.ini"))).refusedValues,
              (std::vector<std::string>{"MOTOR_PARA/polse=0 (1-65535)", "SYSTERM_PARA/voltage_detect=2 (0-1)",
                                        "COMMU_PARA/usart_baudrate=9 (0-4)"}));
    // Three keys make one phase text, so they are refused as one entry named from the first key to
    // the last.
    EXPECT_EQ(CheckBackupFile(IniFile(PathOf("phase_ones.ini"))).refusedValues,
              std::vector<std::string>{"MOTOR_PARA/phase_1_2..phase_5_6 (1-6)"});
    // Root reads any file.
    const std::string locked = WriteFixture(EveryKey("1", "", kLearnedPhase), "locked.ini");
    ::chmod(locked.c_str(), 0);
    // The content would pass the check, so mode 0 alone causes the refusal. The IniFile is built
    // inside the lambda because the file has to be opened without root's rights.
    EXPECT_TRUE(RunUnprivileged([&] {
        const BackupFileCheck check = CheckBackupFile(IniFile(locked));
        return check.problem == Problem::CannotRead && check.reason == "Permission denied";
    }));
}

// BackupOrder puts both lower bounds before both upper ones, while BackupLoadOrder keeps the two
// bounds of each range together. Code that walks the keys has to pick the list whose order it
// needs.
TEST(BackupKeys, VoltageRangesAreReadWholeButWrittenLowerBoundsFirst) {
    // Keeps just the voltage bounds, in the order found, so that other keys can move without
    // touching this test.
    const auto names = [](const std::vector<const RegisterRow*>& rows) {
        std::vector<std::string> keys;
        for (const RegisterRow* row : rows)
            if (std::string(row->key).find("_input_") != std::string::npos) keys.push_back(row->key);
        return keys;
    };
    EXPECT_EQ(names(BackupOrder()), (std::vector<std::string>{"internal_input_min", "external_input_min",
                                                             "internal_input_max", "external_input_max"}));
    EXPECT_EQ(names(BackupLoadOrder()), (std::vector<std::string>{"internal_input_min", "internal_input_max",
                                                                 "external_input_min", "external_input_max"}));
    // The reordered list must hold as many keys as a complete file, so that none is lost or
    // doubled on the way.
    EXPECT_EQ(BackupLoadOrder().size(), 43u);
}

// One file of a few keys and what must come of it. An empty `shown` means that the field gives no
// line.
struct LoadCase {
    const char* name;
    const char* file;
    const char* shown;                                  // the one field of interest, as Describe gives it
    std::vector<std::pair<uint32_t, uint16_t>> stored;  // RegisterImage afterwards
};
// GoogleTest finds this by argument-dependent lookup and prints the name of a failing row; without
// it the row would be printed as raw bytes.
void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }

// What is shown and what is stored are given separately because they can differ. A pair is high *
// 65536 + low, so 1 and 4464 make 70000; a gain divides that by 32768, so 0 and 49152 make 1.500.
// A single key keeps its low 16 bits: 70000 - 65536 = 4464, and -1 becomes 65535. A flag of 7
// shows as checked but stays 7 in the register.
const LoadCase kLoadCases[] = {
    {"hundredths", "[MOTOR_PARA]\nrate_current=150\n", "Edit6 1.50", {{40, 150}}},
    {"largest hundredths", "[MOTOR_PARA]\nrate_current=65535\n", "Edit6 655.35", {{40, 65535}}},
    {"long minus one", "[MOTOR_PARA]\nmax_speed_h=65535\nmax_speed_l=65535\n", "Edit12 -1", {{41, 65535}, {42, 65535}}},
    {"long over the low half", "[MOTOR_PARA]\nmax_speed_h=1\nmax_speed_l=4464\n", "Edit12 70000", {{41, 1}, {42, 4464}}},
    {"gain", "[PID_PARA]\nspeed_pi_p_h=0\nspeed_pi_p_l=49152\n", "Edit29 1.500", {{74, 0}, {75, 49152}}},
    {"gain is unsigned", "[PID_PARA]\nspeed_pi_p_h=65535\nspeed_pi_p_l=32768\n", "Edit29 131071.000",
     {{74, 65535}, {75, 32768}}},
    // 16777233 / 32768 is 512.000519; single precision holds 512.000488.
    {"gain above 512 in single precision", "[PID_PARA]\nspeed_pi_i_h=256\nspeed_pi_i_l=17\n", "Edit30 512.000",
     {{76, 256}, {77, 17}}},
    {"index beyond the list", "[MOTOR_PARA]\nstudy_status=65535\n", "ComboBox8 item 65535", {{49, 65535}}},
    {"flag", "[SYSTERM_PARA]\nvoltage_detect=7\n", "CheckBox2 checked", {{72, 7}}},
    {"phase pairs high byte first", "[MOTOR_PARA]\nphase_1_2=258\nphase_3_4=772\nphase_5_6=1286\n",
     "Edit37 1,2,3,4,5,6", {{46, 258}, {47, 772}, {48, 1286}}},
    {"phase pairs any bytes", "[MOTOR_PARA]\nphase_1_2=65535\nphase_3_4=0\nphase_5_6=0x0102\n",
     "Edit37 255,255,0,0,1,2", {{46, 65535}, {47, 0}, {48, 258}}},
    {"hexadecimal", "[MOTOR_PARA]\npolse=0x1F4\n", "Edit17 500", {{45, 500}}},
    {"not a number", "[MOTOR_PARA]\npolse=abc\n", "Edit17 0", {{45, 0}}},
    {"low 16 bits", "[MOTOR_PARA]\npolse=70000\n", "Edit17 4464", {{45, 4464}}},
    {"negative", "[MOTOR_PARA]\npolse=-1\n", "Edit17 65535", {{45, 65535}}},
    {"section and key in another case", "[commu_para]\nDEVICE_ADD=5\n", "Edit53 5", {{81, 5}}},
    // Missing from its own section, so its field is not loaded at all.
    {"key of another section", "[MOTOR_PARA]\ndevice_add=5\n[COMMU_PARA]\n", "", {{81, 0}}},
    {"CRLF and blanks", "[SYSTERM_PARA]\r\n  max_voltage = 48 \r\n", "Edit10 48", {{70, 48}}},
};

// Joins the folder fixture with the table, so each row runs as a test of its own, in its own
// folder and under its own name.
class BackupLoad : public BackupFileTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(BackupLoad, ShowsTheKeysInTheirEncodingAndStoresTheirLow16Bits) {
    RegisterImage image;
    const std::vector<std::string> shown = Describe(LoadBackup(IniFile(WriteFixture(GetParam().file)), image));
    // The text before the first blank names the control. When `shown` is empty, find gives npos,
    // the name is empty too, and no line starts with a bare blank, so `found` stays empty as
    // expected.
    const std::string control = std::string(GetParam().shown).substr(0, std::string(GetParam().shown).find(' '));
    std::string found;
    for (const std::string& line : shown)
        if (line.compare(0, control.size() + 1, control + " ") == 0) found = line;
    EXPECT_EQ(found, GetParam().shown);
    // The image starts at 0, so the row for a key in a foreign section can ask for R81 to be 0
    // still.
    for (const auto& [address, value] : GetParam().stored) EXPECT_EQ(image.Get(address), value) << "R" << address;
}

// GoogleTest takes only letters, digits and underscores in these names, so "CRLF and blanks" runs
// as CRLF_and_blanks. Two rows must not become equal by this replacement.
INSTANTIATE_TEST_SUITE_P(Table, BackupLoad, ::testing::ValuesIn(kLoadCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

// Each stored value shows as exactly that many hundredths.
TEST(BackupHundredths, EveryStoredValueLoadsAsItsHundredths) {
    // The counter is wider than the value: a uint16_t would wrap from 65535 to 0 and the loop
    // would not end.
    for (uint32_t raw = 0; raw <= 0xFFFF; ++raw) {
        // A remainder below ten needs its zero: 105 gives "1" and "05", where plain joining would
        // give 1.5.
        const std::string hundredths = (raw % 100 < 10 ? "0" : "") + std::to_string(raw % 100);
        // Stops at the first wrong value, where an EXPECT could print up to 65536 failures.
        ASSERT_EQ(FormatHundredths(static_cast<uint16_t>(raw)), std::to_string(raw / 100) + "." + hundredths);
    }
}

struct FileKindCase {
    const char* name;
    bool backup;
};

TEST_F(BackupFileTest, OnlyAFileReadWholeWithOneOfItsSectionsIsABackup) {
    fs::create_directory(PathOf("folder.ini"));
    ::mkfifo(PathOf("fifo.ini").c_str(), 0600);
    WriteFixture("", "empty.ini");
    // The explicit length keeps the zero bytes, which would end a plain C string, and cuts the
    // text inside the section name, so no closed heading is left to find.
    WriteFixture(std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR[MOTOR_PARA\xff", 24), "binary.ini");
    WriteFixture("[Desktop Entry]\nName=Veltro\n", "foreign.ini");
    WriteFixture("[MOTOR_PARA]\n" + std::string(IniFile::kMaxFileBytes, '\n'), "huge.ini");
    // A comment before the heading and lower-case letters do not matter, and no key is needed for
    // the file to count as a backup.
    WriteFixture("; a note\n[pid_para]\n", "lower_case.ini");
    // An unknown section in front does no harm as long as one of the backup's own sections
    // follows.
    WriteFixture("[x]\n[COMMU_PARA]\n", "communication.ini");
    const FileKindCase cases[] = {
        {"missing.ini", false}, {"folder.ini", false},  {"fifo.ini", false},      {"empty.ini", false},
        {"binary.ini", false},  {"foreign.ini", false}, {"huge.ini", false},      {"lower_case.ini", true},
        {"communication.ini", true},
    };
    // The fifo has no writer, so a blocking open for reading would hang the test here; the answer
    // has to come without waiting.
    for (const FileKindCase& c : cases) EXPECT_EQ(IsBackupFile(IniFile(PathOf(c.name))), c.backup) << c.name;
}

// ---- The driver's registers to and from a file -----------------------------------------------------

// The phase pairs stand in the file with their bytes exchanged; every other key is the register.
TEST_F(BackupFileTest, DriverRegistersRoundTripThroughTheFileInItsByteOrder) {
    RegisterImage driver;
    // Multiplying by 257 puts the address into both bytes, and adding 1 makes them differ, so
    // exchanged bytes show up: R40 holds 0x2829. The largest address still fits 16 bits.
    for (const RegisterRow* key : BackupOrder()) driver.Set(key->address, uint16_t(key->address * 257 + 1));
    // R46 gets bytes that are easy to follow: 0x0201 in the driver has to stand as 0x0102 in the
    // file.
    driver.Set(46, 0x0201);
    IniFile written(PathOf("driver.ini"));
    WriteDriverBackup(written, driver);
    // The values are read back by a second IniFile from the same path, so they have to be on disk
    // by then.
    written.Save();

    const IniFile ini(PathOf("driver.ini"));
    // A key holds 0 to 65535, so the default of -1 cannot be taken for a value, and a key that was
    // not written fails the comparison.
    EXPECT_EQ(ini.ReadInteger("MOTOR_PARA", "phase_1_2", -1), 0x0102);
    EXPECT_EQ(ini.ReadInteger("MOTOR_PARA", "rate_current", -1), 40 * 257 + 1);
    RegisterImage read;
    EXPECT_TRUE(ReadDriverBackup(ini, read).empty());
    // The phase registers must come back as the driver had them: reading undoes the exchange that
    // writing made.
    for (const RegisterRow* key : BackupOrder()) EXPECT_EQ(read.Get(key->address), driver.Get(key->address)) << key->key;
}

// The source section rides along: it reads back item by item, and neither the window's load nor
// the strict reading sees anything else in the file for it.
TEST_F(BackupFileTest, TheSourceSectionIsKeptAndPassedOverByTheLoaders) {
    RegisterImage driver;
    for (const RegisterRow* key : BackupOrder()) driver.Set(key->address, uint16_t(key->address + 1));
    driver.Set(46, 0x0201);
    // One field is empty on purpose: it has to read back as empty and must not make the section
    // count as absent.
    const BackupSource source{"9", "V1.02", "7", "rtu+tcp://10.0.0.5:4001", "", "2027-01-02T18:45:00+01:00",
                              "veltro9-cli 1.0"};
    IniFile written(PathOf("driver.ini"));
    WriteDriverBackup(written, driver);
    WriteBackupSource(written, source);
    written.Save();
    // The same registers without a source section serve as the measure for what the loaders see in
    // the other file.
    IniFile plain(PathOf("plain.ini"));
    WriteDriverBackup(plain, driver);
    plain.Save();

    const IniFile ini(PathOf("driver.ini"));
    BackupSource read;
    ASSERT_TRUE(ReadBackupSource(ini, read));
    // Compares the seven fields in one go; std::tie only refers to them, so both sides must list
    // them in the same order.
    EXPECT_EQ(std::tie(read.deviceId, read.firmware, read.address, read.port, read.line, read.time, read.program),
              std::tie(source.deviceId, source.firmware, source.address, source.port, source.line, source.time,
                       source.program));
    EXPECT_FALSE(ReadBackupSource(IniFile(PathOf("plain.ini")), read));
    RegisterImage strict, loaded, loadedPlain;
    EXPECT_TRUE(ReadDriverBackup(ini, strict).empty());
    EXPECT_TRUE(CheckBackupFile(ini).missingKeys.empty());
    // Equal lines for both files show that the added section changes nothing in what the window
    // would display.
    EXPECT_EQ(Describe(LoadBackup(ini, loaded)), Describe(LoadBackup(IniFile(PathOf("plain.ini")), loadedPlain)));
    for (const RegisterRow* key : BackupOrder()) EXPECT_EQ(strict.Get(key->address), driver.Get(key->address)) << key->key;
}

// What the window's load would take as 0 is named instead.
TEST_F(BackupFileTest, StrictReadingNamesEveryKeyItCannotTake) {
    // The hexadecimal value is accepted as 1250. The other three are refused for different
    // reasons: not a number, beyond 16 bits, and signed.
    const IniFile ini(WriteFixture("[MOTOR_PARA]\nrate_current=0x4E2\npolse=four\nlock_current=70000\n"
                                   "min_speed_l=-5\n"));
    RegisterImage read;
    const std::vector<std::string> problems = ReadDriverBackup(ini, read);
    // A readable key reaches the image even though others fail, so a caller has to look at the
    // list of problems before using the registers.
    EXPECT_EQ(read.Get(40), 1250);
    // Of 43 keys one is good. The three bad ones and the 39 missing ones give 42 problems, one for
    // each key and not for each field.
    ASSERT_EQ(problems.size(), BackupOrder().size() - 1);
    EXPECT_NE(std::find(problems.begin(), problems.end(), "MOTOR_PARA/min_speed_l: '-5' has a sign: a key holds 0 to 65535"),
              problems.end());
    EXPECT_NE(std::find(problems.begin(), problems.end(), "MOTOR_PARA/polse: 'four' is not a 16-bit number"),
              problems.end());
    EXPECT_NE(std::find(problems.begin(), problems.end(), "MOTOR_PARA/lock_current: '70000' is not a 16-bit number"),
              problems.end());
    EXPECT_NE(std::find(problems.begin(), problems.end(), "PID_PARA/speed_pi_p_h: missing"), problems.end());
}

}  // namespace
}  // namespace veltro9
