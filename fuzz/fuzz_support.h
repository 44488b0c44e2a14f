#pragma once
// Small helpers shared by the fuzz harnesses.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace veltro9::fuzz {

// A broken invariant is a finding: abort so that libFuzzer keeps the input.
inline void Require(bool condition) {
    if (!condition) std::abort();
}

// Takes bytes off the front of the fuzzer's input.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return pos_ >= size_; }
    uint8_t Byte() { return Empty() ? 0 : data_[pos_++]; }
    uint16_t Word() { return uint16_t(Byte() << 8 | Byte()); }
    // Up to `most` bytes (fewer at the end of the input).
    std::string Bytes(size_t most) {
        const size_t n = most < size_ - pos_ ? most : size_ - pos_;
        std::string taken(reinterpret_cast<const char*>(data_ + pos_), Empty() ? 0 : n);
        pos_ += taken.size();
        return taken;
    }
    std::string Rest() { return Bytes(size_ - pos_); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// An in-memory file reachable by path, for readers that take a file name.
class MemoryFile {
public:
    MemoryFile() : fd_(::memfd_create("veltro9-fuzz", MFD_CLOEXEC)) {}
    ~MemoryFile() { ::close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Replaces the content and returns the path that reads it.
    std::string Hold(const std::string& content) {
        Require(::ftruncate(fd_, 0) == 0);
        Require(::pwrite(fd_, content.data(), content.size(), 0) == ssize_t(content.size()));
        return "/proc/self/fd/" + std::to_string(fd_);
    }

private:
    int fd_;
};

}  // namespace veltro9::fuzz
