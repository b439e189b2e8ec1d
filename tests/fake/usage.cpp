// The program's part of the parser's contract, for the tests.
#include "fake_test.h"

int usage_calls = 0;

void print_usage(void)
{
    usage_calls++;
    throw UsageCalled{};
}
