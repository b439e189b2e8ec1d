// What every harness stands on: the fuzzer's bytes taken apart into small
// numbers and texts, buffers of exactly the size a routine is given (so
// that AddressSanitizer sees a single byte written past one), and the check
// that stops a run with a message and a crash input.
#ifndef FUZZ_FUZZ_SUPPORT_H
#define FUZZ_FUZZ_SUPPORT_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

// A finding: the message goes to standard error and the run aborts, so
// libFuzzer keeps the input that led here.
#define FUZZ_CHECK(condition, ...)                                                        \
    do {                                                                                  \
        if (!(condition)) {                                                               \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            fprintf(stderr, __VA_ARGS__);                                                 \
            fprintf(stderr, "\n");                                                        \
            abort();                                                                      \
        }                                                                                 \
    } while (0)

// The fuzzer's bytes, read from the front. Past the end every number is 0
// and every text empty, so any input is a valid one.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool empty() const { return position_ >= size_; }

    uint8_t byte() { return empty() ? 0 : data_[position_++]; }
    uint16_t u16()
    {
        uint16_t low = byte();
        return (uint16_t)(low | (uint16_t)byte() << 8);
    }
    uint32_t u32()
    {
        uint32_t low = u16();
        return low | (uint32_t)u16() << 16;
    }
    uint64_t u64()
    {
        uint64_t low = u32();
        return low | (uint64_t)u32() << 32;
    }
    // One of count choices (count >= 1).
    unsigned pick(unsigned count) { return byte() % count; }

    // The bytes up to the next zero byte (which is used up) or the end.
    std::string text()
    {
        std::string t;
        while (!empty()) {
            char c = (char)data_[position_++];
            if (c == 0)
                break;
            t += c;
        }
        return t;
    }
    // Everything left, zero bytes cut out.
    std::string rest()
    {
        std::string t;
        while (!empty()) {
            char c = (char)data_[position_++];
            if (c != 0)
                t += c;
        }
        return t;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

// A heap block of exactly `size` bytes, filled with `fill`: a write past
// its end is a heap overflow that AddressSanitizer reports.
class ExactBuffer {
public:
    ExactBuffer(size_t size, uint8_t fill) : size_(size), fill_(fill)
    {
        bytes_ = (char*)malloc(size ? size : 1);
        memset(bytes_, fill, size ? size : 1);
    }
    // A zero-terminated copy of text, the terminator the last byte.
    static ExactBuffer text(const std::string& t)
    {
        ExactBuffer b(t.size() + 1, 0);
        memcpy(b.bytes_, t.data(), t.size());
        return b;
    }
    // text in a block of `size` bytes (size > t.size()), the rest `fill`.
    static ExactBuffer text_in(const std::string& t, size_t size, uint8_t fill)
    {
        ExactBuffer b(size, fill);
        memcpy(b.bytes_, t.data(), t.size());
        b.bytes_[t.size()] = 0;
        return b;
    }
    ExactBuffer(ExactBuffer&& other) noexcept : bytes_(other.bytes_), size_(other.size_), fill_(other.fill_)
    {
        other.bytes_ = nullptr;
    }
    ExactBuffer(const ExactBuffer&) = delete;
    ExactBuffer& operator=(const ExactBuffer&) = delete;
    ~ExactBuffer() { free(bytes_); }

    char* data() { return bytes_; }
    const char* data() const { return bytes_; }
    size_t size() const { return size_; }

    // Every byte still the fill it was made with.
    bool untouched() const
    {
        for (size_t i = 0; i < size_; i++)
            if ((uint8_t)bytes_[i] != fill_)
                return false;
        return true;
    }
    // The length of the zero-terminated text at the start; size() when
    // there is no terminator inside the block.
    size_t terminated_length() const
    {
        const void* end = memchr(bytes_, 0, size_);
        return end ? (size_t)((const char*)end - bytes_) : size_;
    }
    std::string str() const { return std::string(bytes_, terminated_length()); }
    std::string all() const { return std::string(bytes_, size_); }

private:
    char* bytes_;
    size_t size_;
    uint8_t fill_;
};

// A text as it goes into a message: bytes outside plain ASCII as \xHH.
inline std::string fuzz_show(const std::string& t)
{
    std::string shown;
    for (unsigned char c : t) {
        if (c >= 0x20 && c < 0x7F) {
            shown += (char)c;
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            shown += hex;
        }
    }
    return shown;
}

#endif
