// Shared ground for the library tests over the fake seam: a fixture that
// puts the library and the seam back to their start state, with a usage
// routine that records the call and escapes.
#ifndef TESTS_FAKE_FAKE_TEST_H
#define TESTS_FAKE_FAKE_TEST_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dos_records.h"
#include "fake_seam.h"
#include "msg.h"
#include "options.h"
#include "support.h"

// Thrown by the usage routine the fixture sets.
struct UsageCalled {};
inline int usage_calls = 0;

inline void recording_usage(void)
{
    usage_calls++;
    throw UsageCalled{};
}

class FakeSeamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_reset();
        lib_reset();
        set_usage_hook(recording_usage);
        usage_calls = 0;
    }
};

// An argument vector of writable strings, as the start-up code hands over.
class ArgVector {
public:
    explicit ArgVector(const std::vector<const char*>& args)
    {
        storage_.resize(args.size());
        for (size_t i = 0; i < args.size(); i++) {
            if (args[i])
                storage_[i].assign(args[i], args[i] + strlen(args[i]) + 1);
            pointers_.push_back(args[i] ? storage_[i].data() : nullptr);
        }
        pointers_.push_back(nullptr);
    }
    int16_t count() const { return (int16_t)(pointers_.size() - 1); }
    char** vector() { return pointers_.data(); }
    std::string at(size_t i) const { return pointers_[i] ? pointers_[i] : "(null)"; }

private:
    std::vector<std::vector<char>> storage_;
    std::vector<char*> pointers_;
};

inline uint16_t packed_date(unsigned year, unsigned month, unsigned day)
{
    return (uint16_t)(((year - 1980) << 9) | (month << 5) | day);
}

// The option error as it reaches standard output.
inline std::string option_error_text(const std::string& text)
{
    return "ERROR: Invalid command line option -- \"" + text + "\"\r\n";
}

#endif
