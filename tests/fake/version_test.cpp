// The DOS version query at register level: a kernel that knows the extended
// query, and one that does not, where the true version (3306h) answers with
// its bytes the other way round. The host DOS always knows the extended
// query, so the second kind of kernel is played here.
#include "dosapi.h"
#include "fake_test.h"

namespace {

class Version : public FakeSeamTest {};

struct Kernel {
    bool knows_extended;      // answers 30DBh with the signature
    bool extended_carry;      // ... but with carry set
    uint16_t extended_word;   // DX of that answer
    uint16_t true_bx;         // 3306h: BL major, BH minor
};

void play(const Kernel& k)
{
    fake_set_service([k](DosRegs* r) {
        if (r->ax == 0x30DB) {
            if (k.knows_extended && r->si == VERSION_QUERY_SIGNATURE) {
                r->cx = VERSION_QUERY_SIGNATURE;
                r->dx = k.extended_word;
                r->carry = k.extended_carry ? 1 : 0;
            } else {
                r->ax = 0x0005;   // plain 30h answer: 5.00, CX untouched
                r->bx = 0xFF00;
            }
            return true;
        }
        if (r->ax == 0x3306) {
            r->bx = k.true_bx;
            r->dx = 0;
            return true;
        }
        return false;
    });
}

TEST_F(Version, ExtendedQueryFirstThenTheTrueVersion)
{
    struct Case {
        const char* story;
        Kernel kernel;
        uint16_t word;
        uint16_t is_710;
        size_t calls;
    } cases[] = {
        {"a kernel that answers the extended query", {true, false, 0x070A, 0x0616}, 0x070A, 1, 1},
        {"its answer is taken even when the true version differs", {true, false, 0x0616, 0x0A07}, 0x0616, 0, 1},
        {"a DOS 6.22 without the extended query", {false, false, 0, 0x1606}, 0x0616, 0, 2},
        {"a DOS 7.10 without the extended query", {false, false, 0, 0x0A07}, 0x070A, 1, 2},
        {"the signature with carry set is no answer", {true, true, 0x070A, 0x1606}, 0x0616, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        fake_reset();
        play(c.kernel);
        uint16_t word = 0xEEEE;
        EXPECT_EQ(dos_query_version(&word), 1);
        EXPECT_EQ(word, c.word);
        ASSERT_EQ(fake_calls().size(), c.calls);
        const DosRegs& first = fake_calls()[0];
        EXPECT_EQ(first.ax, 0x30DB);
        EXPECT_EQ(first.cx, 0);
        EXPECT_EQ(first.si, VERSION_QUERY_SIGNATURE);
        EXPECT_EQ(first.di, 3);
        if (c.calls == 2) {
            EXPECT_EQ(fake_calls()[1].ax, 0x3306);
        }
        EXPECT_EQ(is_dos_710(), c.is_710);
    }
}

}   // namespace
