// The host command line: --help and --version for a Linux user, the drive
// settings checked before anything starts, and after a failed run the hints
// for a command line the shell changed. Everything else on the command line
// belongs to the DOS program, which sees it as it always has.
#include "host_cli.h"
#include "host_names.h"
#include "host_start.h"
#include "seam.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

#ifndef PACKAGE_RELEASE
#error "PACKAGE_RELEASE: the release the banners print, from the build"
#endif

namespace {

const char help_drives[] =
    "It runs on a small DOS of its own: every path is a DOS path, and every\n"
    "drive is a host folder.\n"
    "\n"
    "  %s%s%s\n"
    "\n"
    "  DOS_DRIVE_x=FOLDER  makes FOLDER drive x: (A to Z); a relative FOLDER\n"
    "                      starts at the working directory. With none set,\n"
    "                      C: is the working directory.\n"
    "  'C:\\SRC\\*.*'        single quotes keep the shell off \\ * and ?\n"
    "%s"
    "\n";

const char help_not_run[] =
    "\n"
    "A DOS_DRIVE_x that names no folder that can be read stops the program\n"
    "before it starts, with exit code %d.\n";

const char version_text[] = "%s (TREVO and VELMAR) " PACKAGE_RELEASE
                            "\n"
                            "Copyright (C) 2026 The TREVO and VELMAR developers\n"
                            "MIT License: free to use, change and share; there is NO WARRANTY.\n";

[[noreturn]] void print_and_exit(int written)
{
    // A help nobody could read is a failed run, as for any other tool.
    exit(written < 0 || fflush(stdout) != 0 ? 1 : 0);
}

[[noreturn]] void print_help(const ProgramHostHelp& p, const char* name)
{
    char usage[32], guide[32], version[32];
    snprintf(usage, sizeof usage, "%s /?", name);
    snprintf(guide, sizeof guide, "man %s", name);
    snprintf(version, sizeof version, "%s --version", name);
    // The explanations start in the column of those above them.
    const int width = 20;
    // The example on one line, or the command below its drive settings
    // where one line would not fit 80 columns.
    bool one_line = 2 + strlen(p.example_drives) + 1 + strlen(p.example) <= 80;
    int written = printf("Usage: %s\n       %s %s\n       %s --help | --version\n\n%s", p.synopsis, name,
                         p.usage_switches, name, p.summary);
    if (written >= 0)
        written = printf(help_drives, p.example_drives, one_line ? " " : " \\\n    ", p.example, p.quoting);
    if (written >= 0)
        written = printf(
            "  %-*sthe program's own usage text and switches\n"
            "  %-*sthe whole guide\n"
            "  %-*sthe version\n",
            width, usage, width, guide, width, version);
    if (written >= 0)
        written = printf(help_not_run, HOST_CLI_EXIT_NOT_RUN);
    print_and_exit(written);
}

// One DOS_DRIVE_ setting of the environment: "DOS_DRIVE_C=/srv/dos". Says
// what is wrong with it on standard error and returns false, or returns
// true.
bool drive_setting_is_good(const char* program, const char* setting)
{
    const char* equals = strchr(setting, '=');
    size_t name_length = (size_t)(equals - setting);
    const char* suffix = setting + strlen("DOS_DRIVE_");
    const char* folder = equals + 1;
    if (equals - suffix != 1 || *suffix < 'A' || *suffix > 'Z') {
        fprintf(stderr, "%s: %.*s: no drive letter; the drives are DOS_DRIVE_A to DOS_DRIVE_Z\n", program,
                (int)name_length, setting);
        return false;
    }
    if (*folder == 0) {
        fprintf(stderr, "%s: %.*s is empty: set it to a folder, or unset it\n", program, (int)name_length, setting);
        return false;
    }
    struct stat st;
    if (stat(folder, &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            fprintf(stderr, "%s: %s: no such folder\n", program, setting);
        else
            fprintf(stderr, "%s: %s: cannot be reached: %s\n", program, setting, strerror(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        fprintf(stderr, "%s: %s: not a folder\n", program, setting);
        return false;
    }
    // A drive whose names cannot be read or looked up would fail every
    // path on it later, far from the setting that caused it.
    if (access(folder, R_OK | X_OK) != 0) {
        fprintf(stderr, "%s: %s: cannot be read: %s\n", program, setting, strerror(errno));
        return false;
    }
    return true;
}

// Two "NAME=value" settings by their names.
int by_name(const void* a, const void* b)
{
    const char* x = *(const char* const*)a;
    const char* y = *(const char* const*)b;
    size_t x_length = strcspn(x, "=");
    size_t y_length = strcspn(y, "=");
    int order = strncmp(x, y, x_length < y_length ? x_length : y_length);
    if (order != 0)
        return order;
    return x_length < y_length ? -1 : x_length > y_length ? 1 : 0;
}

// Every bad setting is named, in the order of their names, so that one run
// shows all there is to mend.
void check_drive_settings(const char* program)
{
    auto is_drive_setting = [](const char* entry) {
        return strncmp(entry, "DOS_DRIVE_", strlen("DOS_DRIVE_")) == 0 && strchr(entry, '=');
    };
    size_t count = 0;
    for (char** entry = environ; entry && *entry; entry++)
        count += is_drive_setting(*entry);
    if (count == 0)
        return;
    const char** settings = (const char**)calloc(count, sizeof *settings);
    if (!settings) {
        fprintf(stderr, "%s: no memory to look at the DOS_DRIVE_x settings\n", program);
        exit(HOST_CLI_EXIT_NOT_RUN);
    }
    size_t n = 0;
    for (char** entry = environ; entry && *entry && n < count; entry++)
        if (is_drive_setting(*entry))
            settings[n++] = *entry;
    qsort(settings, n, sizeof *settings, by_name);
    bool good = true;
    for (size_t i = 0; i < n; i++)
        good = drive_setting_is_good(program, settings[i]) && good;
    free(settings);
    if (!good)
        exit(HOST_CLI_EXIT_NOT_RUN);
}

// The command line as the host gave it, for the hints after a failed run.
struct HostCliRun {
    std::string name;   // "trevo"
    int argc;
    char** argv;
};
HostCliRun g_cli;

bool host_cli_letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// What the shell leaves of a DOS path given without quotes: a drive's colon
// with no backslash anywhere after it (C:\SRC\*.* comes as C:SRC*.*), or a
// blank, which only an argument the shell joined holds (D:\BACKUP\ /S comes
// as "D:BACKUP /S"). A path from a drive's current directory with a
// backslash in it (C:SRC\A.TXT) was quoted.
bool host_cli_mangled_dos_path(const char* arg)
{
    if (strpbrk(arg, " \t"))
        return true;
    return host_cli_letter(arg[0]) && arg[1] == ':' && arg[2] && arg[2] != '/' && !strchr(arg, '\\');
}

// A Linux path: a "/" between names (SRC/main.c, /tmp/x/y), or ".", ".."
// or "~" before one. A switch is one letter after its "/", perhaps with a
// value, so two letters in a row after a "/" are a name's: a date's "/" has
// digits after it (/D:12/01/2026), and switches may follow one another
// (/S/E) or a path (*.*/S). A lone "/tmp" may be switches too, and a path
// on a drive (C:/DOC/A.TXT) is DOS's, which takes "/" between names too.
bool host_cli_linux_path(const char* arg)
{
    const char* slash = strchr(arg, '/');
    if (!slash || (slash == arg && !strchr(arg + 1, '/')) || (host_cli_letter(arg[0]) && arg[1] == ':'))
        return false;
    size_t lead = (size_t)(slash - arg);
    if ((lead == 1 && (arg[0] == '.' || arg[0] == '~')) || (lead == 2 && arg[0] == '.' && arg[1] == '.'))
        return true;
    for (const char* p = slash; p[0] && p[1]; p++)
        if (host_cli_letter(p[0]) && host_cli_letter(p[1]))
            return true;
    return false;
}

// The drive a DOS path that starts at a current directory is on, or -1 for
// a switch (/, and VELMAR's + and -), a path from a root, or a drive letter
// alone, which can only mean its drive's current directory.
int host_cli_relative_drive(const char* arg)
{
    if (!arg[0] || arg[0] == '/' || arg[0] == '+' || arg[0] == '-' || arg[0] == '\\')
        return -1;
    if (!host_cli_letter(arg[0]) || arg[1] != ':')
        return host_dos_current_drive();
    if (!arg[2] || arg[2] == '\\' || arg[2] == '/')
        return -1;
    return (arg[0] & ~0x20) - 'A';
}

}   // namespace

void host_cli_hints(int exit_code)
{
    const ProgramHostHelp& p = program_host_help;
    if (exit_code == 0 || !p.synopsis)
        return;
    const char* mangled = nullptr;
    const char* linux_path = nullptr;
    const char* relative = nullptr;
    int relative_drive = -1;
    for (int i = 1; i < g_cli.argc; i++) {
        const char* arg = g_cli.argv[i];
        bool is_mangled = host_cli_mangled_dos_path(arg);
        bool is_linux = !is_mangled && host_cli_linux_path(arg);
        if (is_mangled && !mangled)
            mangled = arg;
        if (is_linux && !linux_path)
            linux_path = arg;
        int drive = is_mangled || is_linux ? -1 : host_cli_relative_drive(arg);
        if (!relative && drive >= 0 && host_dos_drive_root(drive)) {
            relative = arg;
            relative_drive = drive;
        }
    }
    if (mangled)
        fprintf(stderr, "%s: \"%s\" %s: put DOS paths in single quotes, as in %s\n", g_cli.name.c_str(), mangled,
                strpbrk(mangled, " \t") ? "holds a blank, as two words do that the shell joined at a backslash"
                                        : "looks like a DOS path whose backslashes the shell took out",
                p.example);
    if (linux_path)
        fprintf(stderr,
                "%s: \"%s\" looks like a Linux path: make its folder a drive and put DOS paths in single quotes, "
                "as in %s %s\n",
                g_cli.name.c_str(), linux_path, p.example_drives, p.example);
    if (relative && !host_dos_cwd_in_drive())
        fprintf(stderr,
                "%s: the working directory lies outside every drive: \"%s\" is taken from the root of %c: (%s)\n",
                g_cli.name.c_str(), relative, 'A' + relative_drive, host_dos_drive_root(relative_drive));
}

void host_cli_start(int argc, char** argv, const char* dos_name)
{
    g_cli = HostCliRun{host_name_lower(dos_name), argc, argv};
    const char* name = g_cli.name.c_str();
    // Only the whole command line: "--help x", "--helpx" and "-h" stay the
    // DOS program's, as they always were.
    bool host_help = program_host_help.synopsis != nullptr;
    if (host_help && argc == 2 && strcmp(argv[1], "--help") == 0)
        print_help(program_host_help, name);
    if (host_help && argc == 2 && strcmp(argv[1], "--version") == 0)
        print_and_exit(printf(version_text, name));
    check_drive_settings(name);
}
