// DOS dates and times from and to host modification times.
#include "host_fixture.h"

namespace {

class DatesTest : public HostDosTest {};

uint16_t dos_date(int year, int month, int day)
{
    return (uint16_t)(((year - 1980) << 9) | (month << 5) | day);
}

uint16_t dos_time(int hour, int minute, int second)
{
    return (uint16_t)((hour << 11) | (minute << 5) | (second / 2));
}

struct TimeCase {
    const char* story;
    const char* tz;
    time_t mtime;
    uint16_t date;
    uint16_t time;
};

TEST_F(DatesTest, ModificationTimeReadsAsLocalDosDateAndTime)
{
    const TimeCase cases[] = {
        {"UTC", "UTC0", 1700000000, dos_date(2023, 11, 14), dos_time(22, 13, 20)},
        {"an hour east", "CET-1", 1700000000, dos_date(2023, 11, 14), dos_time(23, 13, 20)},
        {"across midnight", "JST-9", 1700000000, dos_date(2023, 11, 15), dos_time(7, 13, 20)},
        {"summer time", "EST5EDT,M3.2.0,M11.1.0", 1690000000, dos_date(2023, 7, 22), dos_time(0, 26, 40)},
        {"odd seconds round down", "UTC0", 1700000001, dos_date(2023, 11, 14), dos_time(22, 13, 20)},
        {"the first DOS second", "UTC0", 315532800, dos_date(1980, 1, 1), 0},
        {"just before 1980", "UTC0", 315532799, dos_date(1980, 1, 1), 0},
        {"the host's epoch", "UTC0", 0, dos_date(1980, 1, 1), 0},
        {"before the host's epoch", "UTC0", -100000, dos_date(1980, 1, 1), 0},
    };
    put("F.TXT");
    for (const TimeCase& c : cases) {
        setenv("TZ", c.tz, 1);
        set_mtime("F.TXT", c.mtime);
        start_c();
        std::vector<FoundEntry> found = find_entries("F.TXT", FIND_FILES);
        ASSERT_EQ(found.size(), 1u) << c.story;
        EXPECT_EQ(found[0].date, c.date) << c.story;
        EXPECT_EQ(found[0].time, c.time) << c.story;
        uint16_t h = 0;
        ASSERT_EQ(open("F.TXT", OPEN_READ, OPEN_EXISTING, &h), 0);
        DosRegs r = service(DOS_FILE_TIME, DOS_FILE_TIME_GET);
        r.bx = h;
        call(r);
        close(h);
        EXPECT_EQ(r.dx, c.date) << c.story << " (5700h)";
        EXPECT_EQ(r.cx, c.time) << c.story << " (5700h)";
    }
}

struct SetCase {
    const char* tz;
    uint16_t date;
    uint16_t time;
    time_t mtime;
};

TEST_F(DatesTest, SettingTheTimeSetsTheHostModificationTime)
{
    const SetCase cases[] = {
        {"UTC0", dos_date(2001, 2, 3), dos_time(4, 5, 6), 981173106},
        {"CET-1", dos_date(2001, 2, 3), dos_time(4, 5, 6), 981173106 - 3600},
        {"UTC0", dos_date(1980, 1, 1), 0, 315532800},
        {"UTC0", dos_date(2107, 12, 31), dos_time(23, 59, 58), 4354819198},
        // Summer time, the day it begins and the day after.
        {"CET-1CEST,M3.5.0,M10.5.0/3", dos_date(2001, 7, 1), dos_time(12, 0, 0), 993981600},
        {"CET-1CEST,M3.5.0,M10.5.0/3", dos_date(2001, 3, 25), dos_time(12, 0, 0), 985514400},
        {"CET-1CEST,M3.5.0,M10.5.0/3", dos_date(2001, 3, 26), dos_time(12, 0, 0), 985600800},
        {"CET-1CEST,M3.5.0,M10.5.0/3", dos_date(2001, 3, 24), dos_time(12, 0, 0), 985431600},
    };
    for (const SetCase& c : cases) {
        setenv("TZ", c.tz, 1);
        start_c();
        uint16_t h = 0;
        ASSERT_EQ(open("F.TXT", OPEN_WRITE, CREATE_OR_REPLACE, &h), 0);
        DosRegs r = service(DOS_FILE_TIME, DOS_FILE_TIME_SET);
        r.bx = h;
        r.cx = c.time;
        r.dx = c.date;
        EXPECT_EQ(call(r), 0);
        close(h);
        EXPECT_EQ(host_mtime("F.TXT"), c.mtime) << c.tz << " " << c.date;
        std::vector<FoundEntry> found = find_entries("F.TXT", FIND_FILES);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].date, c.date);
        EXPECT_EQ(found[0].time, c.time);
    }
}

TEST_F(DatesTest, WritesAfterSettingTheTimeDoNotMoveIt)
{
    start_c();
    uint16_t h = 0;
    ASSERT_EQ(open("F.TXT", OPEN_WRITE, CREATE_OR_REPLACE, &h), 0);
    write(h, "first");
    DosRegs r = service(DOS_FILE_TIME, DOS_FILE_TIME_SET);
    r.bx = h;
    r.cx = dos_time(12, 0, 0);
    r.dx = dos_date(1999, 12, 31);
    ASSERT_EQ(call(r), 0);
    write(h, " and more after the time was set");
    DosRegs get = service(DOS_FILE_TIME, DOS_FILE_TIME_GET);
    get.bx = h;
    ASSERT_EQ(call(get), 0);
    EXPECT_EQ(get.dx, dos_date(1999, 12, 31)) << "5700h gives the time set";
    EXPECT_EQ(get.cx, dos_time(12, 0, 0));
    close(h);
    EXPECT_EQ(host_mtime("F.TXT"), 946641600);
    EXPECT_EQ(content("F.TXT"), "first and more after the time was set");
}

}   // namespace
