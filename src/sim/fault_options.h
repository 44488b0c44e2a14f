/*
 * Describes the simulator's command-line options as constant text and gathers them in two tables,
 * one for the injected faults and one for the simulated driver. The entries parse and store
 * nothing: a default named in a meaning is only words, so it has to be kept equal to the value in
 * the code by hand, as the 20 ms of --split-gap is to FaultSettings::splitGapMs. Being inline
 * constexpr, the constants can be included from several source files and need no initialisation at
 * run time.
 */
#pragma once
// The simulator's command-line options, named once here so that the simulator and the tests
// that start it agree on every name.

namespace veltro9::sim {

// Holds pointers to string literals, which live as long as the program, so the copies in the
// tables below stay valid.
struct OptionInfo {
    const char* name;
    const char* argument;  // "" for a switch
    const char* meaning;
};

// Faults injected into the replies, for testing the master.
inline constexpr OptionInfo kFaultDelay{"--delay", "MS", "delay every reply by MS milliseconds"};
inline constexpr OptionInfo kFaultSilent{"--silent", "", "never answer (requests are still carried out)"};
// EvenShare picks the replies by count, not by chance: at 25 it is every 4th, at 30 the 4th, 7th
// and 10th of each ten. A run can thus be repeated exactly.
inline constexpr OptionInfo kFaultDrop{"--drop", "PERCENT",
                                       "leave out PERCENT % of the replies, evenly spread"};
// Flips the last byte of the frame. A dropped reply never reaches this count, so with --drop 50
// and --corrupt-crc 50 a quarter of all replies is spoiled, not half.
inline constexpr OptionInfo kFaultCorruptCrc{"--corrupt-crc", "PERCENT",
                                             "spoil the CRC of PERCENT % of the replies, evenly spread"};
inline constexpr OptionInfo kFaultWrongAddress{"--wrong-address", "ADDR",
                                               "answer from address ADDR instead of the own address"};
// A 7-byte reply at 3 goes out as 3, 3 and 1 bytes, with the gap before the second and third piece
// only.
inline constexpr OptionInfo kFaultSplit{"--split", "BYTES",
                                        "send each reply in pieces of BYTES bytes with a gap between them"};
inline constexpr OptionInfo kFaultSplitGap{"--split-gap", "MS", "gap between the pieces of --split (default 20)"};
// The noise is a piece of its own ahead of the reply, so --delay is waited before the noise and
// --split does not count its bytes.
inline constexpr OptionInfo kFaultNoise{"--noise", "BYTES", "send BYTES noise bytes before each reply"};
inline constexpr OptionInfo kFaultException{"--exception", "FN:CODE",
                                            "answer every request with function FN by exception CODE"};
// At 115200 baud and 10 bits a byte counts as 87 us: after an 8-byte request the reply starts at 8
// * 87 + 304 = 1000 us and its first byte is due at 1087. Bytes are grouped into chunks of under 1
// ms there; at 9600 baud one byte takes 1042 us and goes out alone.
inline constexpr OptionInfo kFaultWireTime{
    "--wire-time", "",
    "after the request's own wire time, send replies byte by byte at the line speed of R82/R83"};

// Only replies to function 3 of at least 5 bytes are counted towards the share; other replies in
// between do not shift it.
inline constexpr OptionInfo kFaultWrongByteCount{
    "--wrong-byte-count", "PERCENT",
    "give PERCENT % of the read replies the byte count 255 (CRC to match), evenly spread"};
// Halving rounds down, so 7 bytes become 3. It comes before the split, which then cuts up only
// what is left.
inline constexpr OptionInfo kFaultHalfFrame{"--half-frame", "PERCENT",
                                            "send only the first half of PERCENT % of the replies, evenly spread"};
inline constexpr OptionInfo kFaultFlood{"--flood", "SECONDS",
                                        "answer the first request with SECONDS seconds of random bytes at full speed"};

inline constexpr OptionInfo kFaultEcho{
    "--echo", "", "give back each request before its reply, as a half-duplex adapter whose receiver stays on does"};

// The 16 is the usual setting of such an adapter's timer, not the default of this option:
// FaultSettings::usbLatencyMs starts at 0, which hands bytes on as they come.
inline constexpr OptionInfo kFaultUsbLatency{
    "--usb-latency", "MS",
    "hand each reply on in batches, once every MS milliseconds, as a USB adapter's latency timer does (16 by default)"};

// The entries are copies, so each constant must be defined above. One that is left out here is
// missing for whatever walks the table, though the constant itself still compiles.
inline constexpr OptionInfo kFaultOptions[] = {
    kFaultDelay, kFaultSilent, kFaultDrop,  kFaultCorruptCrc, kFaultWrongAddress,
    kFaultSplit, kFaultSplitGap, kFaultNoise, kFaultException,  kFaultWireTime,
    kFaultWrongByteCount, kFaultHalfFrame, kFaultFlood, kFaultEcho, kFaultUsbLatency,
};

// The simulated driver itself.
inline constexpr OptionInfo kOptAddress{
    "--address", "N[,N...]",
    "slave address 1-247 (default 1); a list such as 1,2,17 serves a driver of its own registers and motor at "
    "each on the one line, and an address listed twice has two drivers answering at it"};
inline constexpr OptionInfo kOptInTurn{
    "--in-turn", "", "two drivers at one address answer one after the other (one slower than the other) instead of at once"};
inline constexpr OptionInfo kOptDeviceId{"--device-id", "N", "device identification number R0 (default 9)"};
inline constexpr OptionInfo kOptFirmware{"--firmware", "X.YY", "firmware version R1 (default 1.02)"};
inline constexpr OptionInfo kOptMaxCurrent{"--max-current", "AMPS", "maximum current R2 (default 30.00)"};
inline constexpr OptionInfo kOptSupplyVoltage{"--supply-voltage", "VOLTS", "supply voltage (default 24)"};
inline constexpr OptionInfo kOptAmbient{"--ambient", "CELSIUS", "ambient temperature (default 25)"};
inline constexpr OptionInfo kOptBlockedRotor{"--blocked-rotor", "", "the shaft is blocked: the motor cannot turn"};
// Refused together with an address list, since the file keeps one driver's parameters. A file that
// cannot be used ends the start with exit code 2 and is left as it was.
inline constexpr OptionInfo kOptState{"--state", "FILE",
                                      "keep the parameter blocks in FILE across restarts (default: none)"};
inline constexpr OptionInfo kOptInertia{"--inertia", "KGM2",
                                        "inertia of motor and load in kg*m^2 (default 0.006)"};
inline constexpr OptionInfo kOptFriction{"--friction", "NMS",
                                         "viscous friction in N*m per rad/s (default 0.0016)"};
inline constexpr OptionInfo kOptLoad{"--load", "NM",
                                     "load torque against the motion in N*m (default 0; the rated torque is "
                                     "0.1 N*m/A times the rated current R40)"};
inline constexpr OptionInfo kOptSpeedNoise{"--speed-noise", "RPM",
                                           "standard deviation of the measured speed (default 0)"};
// An existing FILE is overwritten at start. With an address list only the first driver is
// recorded.
inline constexpr OptionInfo kOptTruth{"--truth", "FILE",
                                      "write time, target, set-point and exact speed every millisecond of the "
                                      "speed loop to FILE (CSV) while the motor turns or is told to"};
inline constexpr OptionInfo kOptTimeScale{"--time-scale", "FACTOR",
                                          "run simulated time FACTOR times faster than the clock (default 1)"};
inline constexpr OptionInfo kOptLineCheck{
    "--line-check", "", "answer only when the master's baud rate on the port is the one R82 selects"};
inline constexpr OptionInfo kOptLink{"--link", "PATH",
                                     "serve also under PATH, a symbolic link to the pseudo-terminal made at start (an "
                                     "older link there is replaced) and removed at exit; PATH is then the device to open"};
inline constexpr OptionInfo kOptTcp{"--tcp", "PORT",
                                    "serve Modbus TCP on 127.0.0.1:PORT beside the pseudo-terminal (0: a free port); "
                                    "its address is the second line of output"};
inline constexpr OptionInfo kOptGapCheck{
    "--gap-check", "",
    "count the requests that come sooner than 3.5 characters (1.75 ms above 19200 baud) after the frame before "
    "them: each is said on stderr as \"too soon: ...\", the count at exit"};
inline constexpr OptionInfo kOptVerbose{"--verbose", "", "log every request and reply in hex on stderr"};
// Looked at before --version and before any driver is built, but after parsing, so a faulty option
// beside it still ends in an error.
inline constexpr OptionInfo kOptHelp{"--help", "", "show the options and exit"};
inline constexpr OptionInfo kOptVersion{"--version", "", "show the version and exit"};

inline constexpr OptionInfo kDriverOptions[] = {
    kOptAddress, kOptInTurn, kOptDeviceId, kOptFirmware, kOptMaxCurrent, kOptSupplyVoltage, kOptAmbient,
    kOptBlockedRotor, kOptInertia, kOptFriction, kOptLoad, kOptSpeedNoise, kOptTruth, kOptState, kOptTimeScale,
    kOptLineCheck, kOptLink, kOptTcp, kOptGapCheck, kOptVerbose, kOptHelp, kOptVersion,
};

}  // namespace veltro9::sim
