// Start of the host DOS: the DOS_* settings, the machine's tables, the
// program segment prefix with its command tail, and the argument vector.
//
// Settings (all optional):
//   DOS_DRIVE_A .. DOS_DRIVE_Z  host directory that is the root of the drive
//   DOS_FREE_A .. DOS_FREE_Z    free bytes of the drive (K or M suffix allowed)
//   DOS_VERSION                 major.minor, minor in two digits (7.1 = 7.10)
//   DOS_COUNTRY                 001, 044, 049, 081, or none
//   DOS_DBCS                    lead-byte ranges, e.g. 81-9F,E0-FC
//   DOS_MEMORY                  free memory above the program (K suffix)
//   DOS_SHELL_OVERWRITE         0 or 1: the root shell's overwrite marker byte
//   DOS_QUIET                   1: none of the host's own lines after the program
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "host_archive.h"
#include "host_breaks.h"
#include "host_common.h"
#include "host_console.h"
#include "host_drives.h"
#include "host_files.h"
#include "host_find.h"
#include "host_machine.h"
#include "host_memory.h"
#include "host_names.h"
#include "host_paths.h"
#include "host_report.h"
#include "host_start.h"

namespace {

// The countries DOS_COUNTRY may name, each as 6501h hands out its extended
// information; none has a case-map routine.
const uint16_t COUNTRY_SIZE = sizeof(DosCountryRecord) - COUNTRY_HEADER_SIZE;
const DosCountryRecord COUNTRIES[] = {
    // code, page, date order, currency, 1000s, decimal, date, time, cur fmt, digits, 24h, case map, list
    {COUNTRY_RECORD_ID, COUNTRY_SIZE, 1, 437, 0, "$", ",", ".", "-", ":", 0, 2, 0, 0, 0, ",", {}},
    {COUNTRY_RECORD_ID, COUNTRY_SIZE, 44, 850, 1, "\x9C", ",", ".", "/", ":", 0, 2, 1, 0, 0, ",", {}},
    {COUNTRY_RECORD_ID, COUNTRY_SIZE, 49, 850, 1, "DM", ".", ",", ".", ":", 3, 2, 1, 0, 0, ";", {}},
    {COUNTRY_RECORD_ID, COUNTRY_SIZE, 81, 932, 2, "\\", ",", ".", "-", ":", 0, 0, 1, 0, 0, ",", {}},
};

const DosCountryRecord* host_country_by_code(unsigned code)
{
    for (const DosCountryRecord& c : COUNTRIES)
        if (c.country == code)
            return &c;
    return nullptr;
}

// Digits with an optional K (×1024) or M (×1048576) suffix; 0 when the text
// is not of that form.
int host_parse_size(const char* text, uint64_t* out)
{
    uint64_t v = 0;
    const char* p = text;
    if (*p < '0' || *p > '9')
        return 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (uint64_t)(*p - '0');
        if (v > (1ull << 40))
            return 0;
        p++;
    }
    if (*p == 'K' || *p == 'k') {
        v <<= 10;
        p++;
    } else if (*p == 'M' || *p == 'm') {
        v <<= 20;
        p++;
    }
    if (*p)
        return 0;
    *out = v;
    return 1;
}

void host_read_version(void)
{
    const char* p = host_setting("DOS_VERSION");
    if (!p || *p < '0' || *p > '9')
        return;
    unsigned major = 0, minor = 0;
    while (*p >= '0' && *p <= '9')
        major = major * 10 + (unsigned)(*p++ - '0');
    if (*p == '.') {
        int digits = 0;
        for (p++; *p >= '0' && *p <= '9' && digits < 2; digits++)
            minor = minor * 10 + (unsigned)(*p++ - '0');
        if (digits == 0)
            return;
        if (digits == 1)
            minor *= 10;   // 7.1 is 7.10, as DOS writes it
    }
    if (*p || major > 255)
        return;
    g_machine.version_major = (uint8_t)major;
    g_machine.version_minor = (uint8_t)minor;
}

// DOS_COUNTRY: a known code, or "none"; anything else keeps the default 001.
void host_read_country(void)
{
    g_machine.country = host_country_by_code(1);
    const char* text = host_setting("DOS_COUNTRY");
    if (!text)
        return;
    if (strcmp(text, "none") == 0 || strcmp(text, "NONE") == 0) {
        g_machine.country = nullptr;
        return;
    }
    char* end;
    unsigned long code = strtoul(text, &end, 10);
    if (*end == 0 && host_country_by_code((unsigned)code))
        g_machine.country = host_country_by_code((unsigned)code);
}

// One lead byte of DOS_DBCS: one or two hexadecimal digits from p to end;
// -1 for anything else.
int host_dbcs_byte(const char* p, const char* end)
{
    if (end - p < 1 || end - p > 2)
        return -1;
    int v = 0;
    for (; p < end; p++) {
        int d = host_hex_digit(*p);
        if (d < 0)
            return -1;
        v = v * 16 + d;
    }
    return v;
}

// DOS_DBCS: ranges "XX-YY" (or a single "XX") separated by commas; a piece
// that does not parse is left out.
std::vector<uint8_t> host_read_dbcs(void)
{
    std::vector<uint8_t> pairs;
    for (const char* p = host_setting("DOS_DBCS"); p && pairs.size() < 2 * 64;) {
        const char* comma = strchrnul(p, ',');
        const char* dash = (const char*)memchr(p, '-', (size_t)(comma - p));
        int first = host_dbcs_byte(p, dash ? dash : comma);
        int last = dash ? host_dbcs_byte(dash + 1, comma) : first;
        if (first > 0 && last >= first) {
            pairs.push_back((uint8_t)first);
            pairs.push_back((uint8_t)last);
        }
        p = *comma ? comma + 1 : nullptr;
    }
    return pairs;
}

uint32_t host_read_memory(void)
{
    const char* text = host_setting("DOS_MEMORY");
    uint64_t bytes;
    if (!text || !host_parse_size(text, &bytes) || bytes > HOST_MEMORY_DEFAULT)
        return HOST_MEMORY_DEFAULT;
    return (uint32_t)bytes;
}

bool host_setting_is(const char* name, const char* value)
{
    const char* text = host_setting(name);
    return text && strcmp(text, value) == 0;
}

int host_read_shell_overwrite(void)
{
    if (host_setting_is("DOS_SHELL_OVERWRITE", "0"))
        return 0;
    return host_setting_is("DOS_SHELL_OVERWRITE", "1") ? 1 : -1;
}

void host_read_budgets(void)
{
    for (int d = 0; d < DOS_DRIVE_COUNT; d++) {
        HostDrive& drive = g_drives[d];
        std::string name = "DOS_FREE_";
        name += (char)('A' + d);
        const char* text = host_setting(name.c_str());
        uint64_t bytes;
        if (!drive.mapped || !text || !host_parse_size(text, &bytes))
            continue;
        uint64_t host = host_drive_free(d);
        drive.has_budget = true;
        drive.budget = bytes < host ? bytes : host;
    }
}

// The tail as a DOS shell passes the arguments: a blank, then the arguments
// joined by blanks, one that holds a blank or a tab in double quotes.
std::string host_command_tail(int argc, char** argv)
{
    std::string tail;
    for (int i = 1; i < argc; i++) {
        bool quote = strpbrk(argv[i], " \t") != nullptr;
        tail += quote ? " \"" : " ";
        tail += argv[i];
        if (quote)
            tail += '"';
    }
    return tail;
}

// Which of the host's descriptors 0 to 2 the program was started without,
// and the device each such one is held by now.
struct HostStandardSlot {
    bool closed;
    dev_t held_by;
};
HostStandardSlot g_standard[3];

// Whether a descriptor is still the /dev/null this process put there.
int host_still_held(int fd, dev_t held_by)
{
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == held_by;
}

// Looks at descriptors 0 to 2 before anything opens a descriptor. Each one
// that is closed is held by /dev/null from then on, so that no file the
// program opens can take its number and be read as standard input; its DOS
// handle stays closed, also at the next start.
void host_standard_check(void)
{
    for (int d = 0; d < 3; d++) {
        HostStandardSlot& slot = g_standard[d];
        if (slot.closed && host_still_held(d, slot.held_by))
            continue;
        slot.closed = fcntl(d, F_GETFD) == -1 && errno == EBADF;
        if (!slot.closed)
            continue;
        int held = open("/dev/null", O_RDWR | O_CLOEXEC);
        if (held >= 0 && held != d) {
            dup3(held, d, O_CLOEXEC);
            close(held);
        }
        struct stat st;
        slot.held_by = fstat(d, &st) == 0 ? st.st_rdev : 0;
    }
}

}   // namespace

void host_dos_start(int argc, char** argv, const char* dos_name)
{
    tzset();
    host_standard_check();   // before anything opens a descriptor
    host_restore_terminal();
    g_console = HostConsoleState();
    host_break_reset();
    bool standard_open[3];
    for (int fd = 0; fd < 3; fd++)
        standard_open[fd] = !g_standard[fd].closed;
    host_files_reset(standard_open);
    host_find_reset();
    g_archive = HostArchiveState();
    host_drives_reset();
    host_paths_reset();
    g_report = HostReportState{.quiet = host_setting_is("DOS_QUIET", "1"), .program = host_name_lower(dos_name)};

    host_drives_start();
    host_read_budgets();
    g_machine = HostMachine();
    host_read_version();
    host_read_country();

    host_mem_reset(host_read_memory());
    host_mem_write_dbcs_table(host_read_dbcs());
    host_mem_write_shell(host_read_shell_overwrite());
    std::string tail = host_command_tail(argc, argv);
    host_mem_write_program_psp(tail);
    if (tail.size() >= PSP_TAIL_CAPACITY) {
        // As DOS 7 passes a long line: the prefix has the first 126
        // characters, CMDLINE the whole line with the program's name.
        std::string line = std::string(dos_name) + tail;
        setenv("CMDLINE", line.c_str(), 1);
    }
    // DOS's default transfer address: the tail's place in the prefix.
    g_machine.dta = host_mem_linear(HOST_PROGRAM_PSP_SEGMENT * 16u + offsetof(DosPsp, tail_length));

    g_machine.argv_text.push_back(dos_name);
    for (int i = 1; i < argc; i++)
        g_machine.argv_text.push_back(argv[i]);
    for (std::string& s : g_machine.argv_text)
        g_machine.argv.push_back(&s[0]);
    g_machine.argv.push_back(nullptr);
}

int host_dos_argc(void)
{
    return (int)g_machine.argv_text.size();
}

char** host_dos_argv(void)
{
    return g_machine.argv.data();
}

int host_dos_cwd_in_drive(void)
{
    return g_cwd_in_drive;
}

int host_dos_current_drive(void)
{
    return g_current_drive;
}

const char* host_dos_drive_root(int drive)
{
    if (drive < 0 || drive >= DOS_DRIVE_COUNT || !g_drives[drive].mapped)
        return nullptr;
    return g_drives[drive].root.c_str();
}

const char* plat_getenv(const char* name)
{
    return getenv(name);
}
