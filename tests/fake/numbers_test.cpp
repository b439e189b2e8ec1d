// Numbers, hexadecimal values, dates, and the country conventions.
#include "fake_test.h"

namespace {

class Numbers : public FakeSeamTest {};

TEST_F(Numbers, ParseNumber)
{
    struct Case {
        const char* text;
        uint32_t value;
    } cases[] = {
        {"64K", 65536},
        {"64k", 65536},
        {"2M", 2097152},
        {"2m", 2097152},
        {"0x1F", 31},
        {"0X1f", 31},
        {"1Fh", 31},
        {"12", 12},
        {"  7", 7},
        {"+7", 7},
        {"-1", 0xFFFFFFFF},
        {"abc", 0},
        {"", 0},
        {"FFFFFFFFh", 4294967295u},
        {"100000000h", 0},
        {"4194304K", 0},     // the shift drops the top bits
        {"4294967296", 0},   // decimal wraps at 32 bits
        {"12 and a K later", 12288},
        {"0x", 0},
        {"\xE9"
         "5",
         0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_number(c.text), c.value) << c.text;
    EXPECT_EQ(parse_number(nullptr), 0u);
}

TEST_F(Numbers, ParseHex)
{
    struct Case {
        const char* text;
        uint32_t hex32;
        uint16_t hex16;
    } cases[] = {
        {"12345", 0x12345, 0x2345},        {"G1", 0, 0}, {"ffFF", 0xFFFF, 0xFFFF}, {"DEADBEEF", 0xDEADBEEF, 0xBEEF},
        {"123456789", 0x23456789, 0x6789}, {" 1", 0, 0}, {"1Fh", 0x1F, 0x1F},      {"0x1F", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_hex32(c.text), c.hex32) << c.text;
        EXPECT_EQ(parse_hex16(c.text), c.hex16) << c.text;
    }
}

class Dates : public FakeSeamTest {
protected:
    void set_order(uint16_t order)
    {
        options.country_info[offsetof(DosCountryRecord, date_format)] = (uint8_t)order;
        options.country_info[offsetof(DosCountryRecord, date_format) + 1] = (uint8_t)(order >> 8);
    }
};

const uint16_t REFUSED = 0xEEEE;

TEST_F(Dates, MonthDayYear)
{
    struct Case {
        const char* text;
        uint16_t packed;
    } cases[] = {
        {"12-25-99", packed_date(1999, 12, 25)},
        {"2/29/00", packed_date(2000, 2, 29)},
        {"2/29/01", REFUSED},
        {"2-29-2100", packed_date(2100, 2, 29)},
        {"2-29-1996", packed_date(1996, 2, 29)},
        {"12.31.2107", 0xFF9F},
        {"1.1.2108", REFUSED},
        {"1-1-1979", REFUSED},
        {"1-1-101", REFUSED},
        {"1-1-80", packed_date(1980, 1, 1)},
        {"1-1-100", packed_date(2000, 1, 1)},
        {"1-1-79", packed_date(2079, 1, 1)},
        {"4-30-99", packed_date(1999, 4, 30)},
        {"4-31-99", REFUSED},
        {"1-31-99", packed_date(1999, 1, 31)},
        {"1-32-99", REFUSED},
        {"13-1-99", REFUSED},
        {"0-1-99", REFUSED},
        {"1-0-99", REFUSED},
        {"12-25", REFUSED},
        {"12-25/99", REFUSED},
        {"12/25-99", REFUSED},
        {"12 25 99", REFUSED},
        {"", REFUSED},
        {" 12-25-99", packed_date(1999, 12, 25)},
    };
    for (const Case& c : cases) {
        uint16_t packed = REFUSED;
        EXPECT_EQ(parse_date(&packed, c.text), c.packed != REFUSED) << c.text;
        EXPECT_EQ(packed, c.packed) << c.text;
    }
}

TEST_F(Dates, CountryOrders)
{
    struct Case {
        uint16_t order;
        const char* text;
        uint16_t packed;
    } cases[] = {
        {DATE_DMY, "25.12.99", packed_date(1999, 12, 25)}, {DATE_DMY, "12.25.99", REFUSED},
        {DATE_YMD, "99-12-25", packed_date(1999, 12, 25)}, {DATE_YMD, "2001/2/3", packed_date(2001, 2, 3)},
        {3, "12-25-99", packed_date(1999, 12, 25)},        // unknown: month first
        {0x0101, "12-25-99", packed_date(1999, 12, 25)},   // both bytes count
    };
    for (const Case& c : cases) {
        set_order(c.order);
        uint16_t packed = REFUSED;
        EXPECT_EQ(parse_date(&packed, c.text), c.packed != REFUSED) << c.order << " " << c.text;
        EXPECT_EQ(packed, c.packed) << c.order << " " << c.text;
    }
}

// ---------------------------------------------------------------------------
// The country information.
// ---------------------------------------------------------------------------

class Country : public FakeSeamTest {};

std::vector<uint8_t> country_record(uint16_t order, char separator)
{
    DosCountryRecord fields;
    memset(&fields, 0xAA, sizeof fields);   // longer than asked for
    fields.id = COUNTRY_RECORD_ID;
    fields.date_format = order;
    fields.thousands_sep[0] = separator;
    const uint8_t* bytes = (const uint8_t*)&fields;
    return std::vector<uint8_t>(bytes, bytes + sizeof fields);
}

TEST_F(Country, AsksDosForTheCurrentCountry)
{
    fake_set_country(country_record(DATE_DMY, '.'));
    load_country_info();
    ASSERT_EQ(fake_calls().size(), 1u);
    const DosRegs& regs = fake_calls()[0];
    EXPECT_EQ(regs.ax, 0x6501);
    EXPECT_EQ(regs.bx, 0xFFFF);
    EXPECT_EQ(regs.dx, 0xFFFF);
    EXPECT_EQ(regs.cx, 31);
    EXPECT_EQ(regs.es_di, (void*)options.country_info);
}

TEST_F(Country, SeparatorAndDateOrderFollowTheCountry)
{
    fake_set_country(country_record(DATE_DMY, '.'));
    load_country_info();
    EXPECT_EQ(msg.thousands_sep, '.');

    uint16_t packed = 0;
    EXPECT_EQ(parse_date(&packed, "25.12.99"), 1);
    EXPECT_EQ(packed, packed_date(1999, 12, 25));

    msg_print("%,lu", (uint32_t)1234567);
    EXPECT_EQ(fake_output(1), "1.234.567");
}

TEST_F(Country, WithoutCountryInformationMonthComesFirstAndNoGrouping)
{
    fake_clear_country();
    load_country_info();
    EXPECT_EQ(msg.thousands_sep, 0);
    for (uint8_t byte : options.country_info)
        EXPECT_EQ(byte, 0);

    uint16_t packed = REFUSED;
    EXPECT_EQ(parse_date(&packed, "25.12.99"), 0);
    EXPECT_EQ(packed, REFUSED);
    EXPECT_EQ(parse_date(&packed, "12.25.99"), 1);
    EXPECT_EQ(packed, packed_date(1999, 12, 25));

    msg_print("%,lu", (uint32_t)1234567);
    EXPECT_EQ(fake_output(1), "1234567");
}

}   // namespace
