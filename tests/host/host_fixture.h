// The drive fixture of the host DOS: a fresh temporary directory under
// TMPDIR per case as the root of drive C:, no DOS settings but those a case
// sets, the host DOS started on it, and short calls for the services the
// tests use. A case that sets a setting or prepares the host side first
// starts the host DOS again (start_c, start).
#ifndef TESTS_HOST_HOST_FIXTURE_H
#define TESTS_HOST_HOST_FIXTURE_H

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "dos_codes.h"
#include "dos_records.h"
#include "host_start.h"
#include "seam.h"

using FindRecord = DosFindRecord;

// Search masks: what a listing asks for, and directories alone.
enum { FIND_ALL = ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY, FIND_DIRS = ATTR_DIRECTORY, FIND_FILES = 0 };

struct FoundEntry {
    std::string name;
    uint8_t attribute;
    uint32_t size;
    uint16_t date;
    uint16_t time;
};

class HostDosTest : public ::testing::Test {
public:
    std::string root;   // the host directory of drive C: in most cases
    std::string saved_cwd;
    bool owns_scratch_variable = false;

    // A death test of the "threadsafe" style runs the whole case again in a
    // process of its own, which ends without tearing down: its root goes
    // inside the root of the case that started it, which removes both.
    static constexpr const char* scratch_variable = "HOST_TEST_SCRATCH";

    void SetUp() override
    {
        char cwd[4096];
        saved_cwd = getcwd(cwd, sizeof cwd) ? cwd : "/";
        const char* outer = getenv(scratch_variable);
        root = make_temp_root("hostdos", outer ? outer : "");
        ASSERT_FALSE(root.empty());
        if (!outer) {
            setenv(scratch_variable, root.c_str(), 1);
            owns_scratch_variable = true;
        }
        clear_dos_settings();
        setenv("TZ", "UTC0", 1);
        tzset();
        start_c();
        clear_dos_settings();   // what a case sets is all there is at its next start
    }

    void TearDown() override
    {
        if (chdir(saved_cwd.c_str()) != 0) {
        }
        if (owns_scratch_variable)
            unsetenv(scratch_variable);
        remove_temp_root(root);
    }

    // Maps drive C: to the temporary root and starts the host DOS.
    void start_c(std::vector<std::string> args = {})
    {
        setenv("DOS_DRIVE_C", root.c_str(), 1);
        start(args);
    }

    void start(std::vector<std::string> args = {}, const char* dos_name = "TREVO")
    {
        std::vector<std::string> storage;
        storage.push_back("/host/path/of/program");
        for (auto& a : args)
            storage.push_back(a);
        std::vector<char*> argv;
        for (auto& s : storage)
            argv.push_back(&s[0]);
        argv.push_back(nullptr);
        host_dos_start((int)storage.size(), argv.data(), dos_name);
    }

    // ---- host side --------------------------------------------------------
    std::string host(const std::string& rel) const { return root + "/" + rel; }

    void put(const std::string& rel, const std::string& content = "")
    {
        std::ofstream f(host(rel), std::ios::binary);
        f << content;
    }

    void dir(const std::string& rel) { ASSERT_EQ(mkdir(host(rel).c_str(), 0777), 0) << rel; }

    std::string content(const std::string& rel) const
    {
        std::ifstream f(host(rel), std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    bool host_exists(const std::string& rel) const
    {
        struct stat st;
        return lstat(host(rel).c_str(), &st) == 0;
    }

    // The raw user.DOSATTRIB value, of any length; "<none>" when absent.
    std::string xattr(const std::string& rel) const
    {
        ssize_t size = getxattr(host(rel).c_str(), "user.DOSATTRIB", nullptr, 0);
        if (size < 0)
            return "<none>";
        std::string buf((size_t)size, '\0');
        ssize_t n = getxattr(host(rel).c_str(), "user.DOSATTRIB", &buf[0], buf.size());
        return n < 0 ? std::string("<none>") : buf.substr(0, (size_t)n);
    }

    void set_xattr(const std::string& rel, const std::string& value)
    {
        ASSERT_EQ(setxattr(host(rel).c_str(), "user.DOSATTRIB", value.data(), value.size(), 0), 0);
    }

    mode_t host_mode(const std::string& rel) const
    {
        struct stat st;
        stat(host(rel).c_str(), &st);
        return st.st_mode & 07777;
    }

    void set_mtime(const std::string& rel, time_t when)
    {
        struct timespec t[2];
        t[0].tv_sec = when;
        t[0].tv_nsec = 0;
        t[1] = t[0];
        ASSERT_EQ(utimensat(AT_FDCWD, host(rel).c_str(), t, 0), 0);
    }

    time_t host_mtime(const std::string& rel) const
    {
        struct stat st;
        stat(host(rel).c_str(), &st);
        return st.st_mtim.tv_sec;
    }

    // ---- DOS side ---------------------------------------------------------
    // The registers for a call of a service (AH) and its subfunction (AL).
    static DosRegs service(uint8_t ah, uint8_t al = 0)
    {
        DosRegs r;
        memset(&r, 0, sizeof r);
        r.ax = (uint16_t)((ah << 8) | al);
        return r;
    }

    // Calls INT 21h; 0 on success, else the DOS error code.
    static uint16_t call(DosRegs& r)
    {
        plat_int21(&r);
        return r.carry ? r.ax : 0;
    }

    static uint16_t open(const std::string& path, uint16_t mode, uint16_t action, uint16_t* handle,
                         uint16_t attributes = 0, uint16_t* taken = nullptr)
    {
        DosRegs r = service(DOS_OPEN_EXT, DOS_OPEN_EXT_OPEN);
        r.bx = mode;
        r.cx = attributes;
        r.dx = action;
        r.ds_si = (void*)path.c_str();
        uint16_t err = call(r);
        if (!err) {
            *handle = r.ax;
            if (taken)
                *taken = r.cx;
        }
        return err;
    }

    static uint16_t close(uint16_t handle)
    {
        DosRegs r = service(DOS_CLOSE);
        r.bx = handle;
        return call(r);
    }

    static uint16_t write(uint16_t handle, const std::string& data, uint16_t* written = nullptr)
    {
        DosRegs r = service(DOS_WRITE);
        r.bx = handle;
        r.cx = (uint16_t)data.size();
        r.ds_dx = (void*)data.data();
        uint16_t err = call(r);
        if (!err && written)
            *written = r.ax;
        return err;
    }

    static uint16_t read(uint16_t handle, uint16_t count, std::string* out)
    {
        std::string buf(count, '\0');
        DosRegs r = service(DOS_READ);
        r.bx = handle;
        r.cx = count;
        r.ds_dx = &buf[0];
        uint16_t err = call(r);
        if (!err)
            *out = buf.substr(0, r.ax);
        return err;
    }

    // What DOS reads of a file: opened for reading, at most count bytes read,
    // closed again. A failed open or read fails the test and gives "".
    static std::string read_through_dos(const std::string& path, uint16_t count = 512)
    {
        uint16_t h = 0;
        uint16_t err = open(path, OPEN_READ, OPEN_EXISTING, &h);
        EXPECT_EQ(err, 0) << "open " << path;
        if (err)
            return "";
        std::string got;
        EXPECT_EQ(read(h, count, &got), 0) << "read " << path;
        close(h);
        return got;
    }

    // Creates (or replaces) a file through DOS with the given content.
    static uint16_t create(const std::string& path, const std::string& data = "", uint16_t attributes = 0)
    {
        uint16_t h = 0;
        uint16_t err = open(path, OPEN_WRITE, CREATE_OR_REPLACE, &h, attributes);
        if (err)
            return err;
        if (!data.empty())
            write(h, data);
        return close(h);
    }

    static uint16_t path_call(uint8_t ah, const std::string& path)
    {
        DosRegs r = service(ah);
        r.ds_dx = (void*)path.c_str();
        return call(r);
    }

    static uint16_t del(const std::string& path) { return path_call(DOS_DELETE, path); }
    static uint16_t md(const std::string& path) { return path_call(DOS_MAKE_DIR, path); }
    static uint16_t rd(const std::string& path) { return path_call(DOS_REMOVE_DIR, path); }
    static uint16_t cd(const std::string& path) { return path_call(DOS_CHANGE_DIR, path); }

    static uint16_t get_attr(const std::string& path, uint8_t* attribute)
    {
        DosRegs r = service(DOS_ATTRIBUTES, DOS_ATTRIBUTES_GET);
        r.ds_dx = (void*)path.c_str();
        uint16_t err = call(r);
        if (!err)
            *attribute = (uint8_t)r.cx;
        return err;
    }

    // The attribute byte, or -error.
    static int attr(const std::string& path)
    {
        uint8_t a;
        uint16_t err = get_attr(path, &a);
        return err ? -(int)err : a;
    }

    static uint16_t set_attr(const std::string& path, uint16_t attribute)
    {
        DosRegs r = service(DOS_ATTRIBUTES, DOS_ATTRIBUTES_SET);
        r.cx = attribute;
        r.ds_dx = (void*)path.c_str();
        return call(r);
    }

    static uint8_t current_drive()
    {
        DosRegs r = service(DOS_CURRENT_DRIVE);
        call(r);
        return (uint8_t)r.ax;
    }

    static void select_drive(uint8_t drive)
    {
        DosRegs r = service(DOS_SELECT_DRIVE);
        r.dx = drive;
        call(r);
    }

    // What cwd and truename give for a failure.
    static std::string failure(uint16_t error) { return "!" + std::to_string(error); }

    // 47h for DL = drive + 1 (0 = current); failure(error) on failure.
    static std::string cwd(uint8_t dl = 0)
    {
        char buf[64];
        memset(buf, 'x', sizeof buf);
        DosRegs r = service(DOS_CURRENT_DIR);
        r.dx = dl;
        r.ds_si = buf;
        uint16_t err = call(r);
        if (err)
            return failure(err);
        return buf;
    }

    // 60h; failure(error) on failure.
    static std::string truename(const std::string& path)
    {
        char buf[128];
        memset(buf, 0, sizeof buf);
        DosRegs r = service(DOS_TRUENAME);
        r.ds_si = (void*)path.c_str();
        r.es_di = buf;
        uint16_t err = call(r);
        if (err)
            return failure(err);
        return buf;
    }

    static void set_dta(FindRecord* record)
    {
        DosRegs r = service(DOS_SET_DTA);
        r.ds_dx = record;
        call(r);
    }

    static uint16_t find_first(const std::string& spec, uint16_t mask)
    {
        DosRegs r = service(DOS_FIND_FIRST);
        r.cx = mask;
        r.ds_dx = (void*)spec.c_str();
        return call(r);
    }

    static uint16_t find_next()
    {
        DosRegs r = service(DOS_FIND_NEXT);
        return call(r);
    }

    static FoundEntry entry_of(const FindRecord& rec)
    {
        FoundEntry e;
        e.name = std::string(rec.name, strnlen(rec.name, 13));
        e.attribute = rec.attribute;
        e.size = rec.size;
        e.date = rec.date;
        e.time = rec.time;
        return e;
    }

    // Every entry a search returns; *error receives the code that ended it.
    // The record outlives the call: it stays the DTA, which a later call of
    // the search goes on from.
    static std::vector<FoundEntry> find_entries(const std::string& spec, uint16_t mask, uint16_t* first_error = nullptr,
                                                uint16_t* last_error = nullptr)
    {
        static FindRecord rec;
        memset(&rec, 0, sizeof rec);
        set_dta(&rec);
        std::vector<FoundEntry> out;
        uint16_t err = find_first(spec, mask);
        if (first_error)
            *first_error = err;
        while (!err) {
            out.push_back(entry_of(rec));
            err = find_next();
        }
        if (last_error)
            *last_error = err;
        return out;
    }

    // The names a search returns, joined by blanks.
    static std::string find_names(const std::string& spec, uint16_t mask)
    {
        std::string text;
        for (const FoundEntry& e : find_entries(spec, mask)) {
            if (!text.empty())
                text += ' ';
            text += e.name;
        }
        return text;
    }

    static std::vector<uint8_t> far_bytes(uint16_t segment, uint16_t offset, uint16_t count)
    {
        std::vector<uint8_t> out(count);
        plat_far_read(out.data(), far_ptr(segment, offset), count);
        return out;
    }
};

// Standard input from a file (or device) for the length of a test.
class StdinFrom {
public:
    explicit StdinFrom(const std::string& path)
    {
        saved_ = dup(0);
        int fd = ::open(path.c_str(), O_RDONLY);
        dup2(fd, 0);
        ::close(fd);
    }
    ~StdinFrom()
    {
        dup2(saved_, 0);
        ::close(saved_);
    }

private:
    int saved_;
};

// Standard output or error into a file for the length of a test.
class CaptureFd {
public:
    CaptureFd(int fd, const std::string& path) : fd_(fd), path_(path)
    {
        fflush(nullptr);
        saved_ = dup(fd);
        int f = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(f, fd);
        ::close(f);
    }
    ~CaptureFd() { restore(); }
    std::string finish()
    {
        restore();
        std::ifstream f(path_, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

private:
    void restore()
    {
        if (saved_ >= 0) {
            fflush(nullptr);
            dup2(saved_, fd_);
            ::close(saved_);
            saved_ = -1;
        }
    }
    int fd_;
    std::string path_;
    int saved_;
};

#endif
