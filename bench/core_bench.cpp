// core_bench: nanoseconds per call of the master's hot pieces, with Google Benchmark.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "backup/backup_file.h"
#include "modbus/crc.h"
#include "modbus/frames.h"
#include "modbus/receive_assembly.h"

namespace {

constexpr uint8_t kAddress = 1;

// A live-status reply (16 registers, 37 bytes) with a valid CRC.
std::vector<uint8_t> StatusReply() {
    std::vector<uint8_t> reply{kAddress, veltro9::kReadHoldingRegisters, 32};
    for (uint8_t i = 0; i < 32; ++i) reply.push_back(i);
    const uint16_t crc = veltro9::ModbusCrc16(reply.data(), uint16_t(reply.size()));
    reply.push_back(uint8_t(crc & 0xFF));
    reply.push_back(uint8_t(crc >> 8));
    return reply;
}

void BM_ModbusCrc16(benchmark::State& state) {
    std::vector<uint8_t> bytes(size_t(state.range(0)));
    std::iota(bytes.begin(), bytes.end(), uint8_t(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(bytes.data());
        benchmark::DoNotOptimize(veltro9::ModbusCrc16(bytes.data(), uint16_t(bytes.size())));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
// A request's 6 bytes, a status reply's 35, the longest reply's 258.
BENCHMARK(BM_ModbusCrc16)->Arg(6)->Arg(35)->Arg(258);

void BM_BuildReadRegisters(benchmark::State& state) {
    uint16_t start = 8;
    for (auto _ : state) {
        benchmark::DoNotOptimize(start);
        benchmark::DoNotOptimize(veltro9::BuildReadRegisters(kAddress, start, 16));
    }
}
BENCHMARK(BM_BuildReadRegisters);

void BM_BuildWriteRegister(benchmark::State& state) {
    uint16_t value = 1500;
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(veltro9::BuildWriteRegister(kAddress, 40, value));
    }
}
BENCHMARK(BM_BuildWriteRegister);

void BM_BuildWriteRegisters(benchmark::State& state) {
    std::vector<uint16_t> values(size_t(state.range(0)));
    std::iota(values.begin(), values.end(), uint16_t(100));
    for (auto _ : state) {
        benchmark::DoNotOptimize(values.data());
        benchmark::DoNotOptimize(veltro9::BuildWriteRegisters(kAddress, 40, values.data(), uint16_t(values.size())));
    }
}
// One register, a parameter page's 18, the most one request may carry.
BENCHMARK(BM_BuildWriteRegisters)->Arg(1)->Arg(18)->Arg(veltro9::kMaxWriteRegisters);

// Assessing the held bytes of a status reply when `count` of its 37 bytes have arrived.
void BM_AssessHeldBytes(benchmark::State& state) {
    const std::vector<uint8_t> reply = StatusReply();
    const size_t count = size_t(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(reply.data());
        benchmark::DoNotOptimize(veltro9::AssessHeldBytes(reply.data(), count, kAddress));
    }
}
BENCHMARK(BM_AssessHeldBytes)->Arg(1)->Arg(20)->Arg(37);

void BM_AssessHeldBytesStrayByte(benchmark::State& state) {
    const uint8_t stray[] = {0x7E, kAddress, veltro9::kReadHoldingRegisters};
    for (auto _ : state) {
        benchmark::DoNotOptimize(stray);
        benchmark::DoNotOptimize(veltro9::AssessHeldBytes(stray, sizeof stray, kAddress));
    }
}
BENCHMARK(BM_AssessHeldBytesStrayByte);

// A backup file as the load command reads it: read whole, checked, every key looked up and shown.
// The largest files the reader accepts are the slowest: one line per byte, or one line of them all.
enum BackupShape { kWrittenBackup, kLimitOfEmptyLines, kLimitInOneLine };

std::string BackupText(BackupShape shape) {
    std::string text = "[MOTOR_PARA]\n";
    switch (shape) {
        case kWrittenBackup:
            for (const veltro9::RegisterRow* key : veltro9::BackupOrder())
                text += std::string(key->key) + "=" + std::to_string(key->address) + "\n";
            return text;
        case kLimitOfEmptyLines:
            return text + std::string(veltro9::IniFile::kMaxFileBytes - text.size(), '\n');
        case kLimitInOneLine:
            return text + std::string(veltro9::IniFile::kMaxFileBytes - text.size(), 'x');
    }
    return text;
}

void BM_LoadBackupFile(benchmark::State& state) {
    const std::string path = "/tmp/veltro9-bench-backup-" + std::to_string(::getpid()) + ".ini";
    const std::string text = BackupText(BackupShape(state.range(0)));
    std::ofstream(path, std::ios::binary) << text;
    veltro9::RegisterImage image;
    for (auto _ : state) {
        const veltro9::IniFile ini(path);
        if (!veltro9::IsBackupFile(ini)) state.SkipWithError("not read as a backup file");
        benchmark::DoNotOptimize(veltro9::LoadBackup(ini, image));
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_LoadBackupFile)
    ->ArgName("shape")  // 0 a written backup, 1 the size limit in empty lines, 2 in one line
    ->Arg(kWrittenBackup)->Arg(kLimitOfEmptyLines)->Arg(kLimitInOneLine)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
