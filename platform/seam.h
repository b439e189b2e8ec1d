// The one seam between the portable code and the platform it runs on.
//
// Everything the programs take from DOS, from the run-time library and from
// the start-up code is named here and nowhere else. A backend (platform/host/
// for the host DOS over POSIX, platform/dos/ for real mode under DOS)
// implements exactly these functions; portable code reaches the platform
// through nothing else.
//
// This header is freestanding: it must compile for real mode as well.
#ifndef PLATFORM_SEAM_H
#define PLATFORM_SEAM_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

// A real-mode far address. Linear address = segment * 16 + offset.
struct FarPtr {
    uint16_t offset;
    uint16_t segment;
    friend bool operator==(const FarPtr&, const FarPtr&) = default;
};

static inline FarPtr far_ptr(uint16_t segment, uint16_t offset)
{
    FarPtr p;
    p.offset = offset;
    p.segment = segment;
    return p;
}

static inline int far_is_null(FarPtr p)
{
    return p.segment == 0 && p.offset == 0;
}

// ---------------------------------------------------------------------------
// DOS services (INT 21h), at register level.
//
// The caller loads the registers, calls plat_int21 and reads them back.
// An address in the program's own data segment is passed as a near pointer in
// the *_ptr field that names the register pair DOS reads it from (DS:DX,
// DS:SI, ES:DI); the backend supplies the segment. Far addresses that DOS
// hands back (6300h: DS:SI, 62h: BX) come back as segment and offset values
// in the 16-bit fields and are read through plat_far_read.
//
// After the call `carry` is 1 when DOS set the carry flag (failure; AL holds
// the error code) and `zero` reflects the zero flag (06h: no character).
//
// Services the programs use:
//   0Eh select drive      DL = drive (0 = A)             AL = drive count
//   10h/13h/16h close/delete/create with an FCB  ds_dx = extended FCB
//                                                        AL = 00h success, FFh failure
//   19h current drive                                    AL = drive (0 = A)
//   1Ah set DTA           ds_dx = 43-byte find record
//   2Eh set verify        AL = flag
//   2Fh get DTA                                          es_bx = record
//   30DBh extended version CX = 0, SI = VERSION_QUERY_SIGNATURE, DI = 3
//                                                        CX = signature, DX = version word
//   3306h true version                                   BL = major, BH = minor
//   36h free space        DL = drive + 1                 AX = sectors/cluster (FFFFh: bad drive),
//                                                        BX = free clusters, CX = bytes/sector
//   39h/3Ah/3Bh mkdir/rmdir/chdir  ds_dx = path
//   3Eh close             BX = handle
//   3Fh read              BX = handle, CX = count, ds_dx = buffer   AX = bytes read
//   40h write             BX = handle, CX = count, ds_dx = buffer   AX = bytes written
//   41h delete            ds_dx = path
//   4300h/4301h get/set attributes  ds_dx = path, CX = attributes (set)  CX = attributes (get)
//   4400h device info     BX = handle                    DX = device word (80h: character device)
//   4408h removable?      BL = drive + 1 (0 = current)   AX = 0 removable, 1 fixed
//   47h current directory DL = drive + 1 (0 = current), ds_si = 64-byte buffer
//   4Eh find first        CX = attributes, ds_dx = file specification (fills the DTA)
//   4Fh find next         (continues the search held in the DTA)
//   5400h get verify                                     AL = flag
//   5701h set file time   BX = handle, CX = time, DX = date
//   60h canonical name    ds_si = name, es_di = 128-byte buffer
//   62h get PSP                                          BX = PSP segment
//   6300h lead-byte table                                DS:SI = table (ds, si)
//   6501h country info    BX = code page, DX = country, CX = size, es_di = buffer
//   6C00h extended open   BX = mode, CX = attributes, DX = action, ds_si = path
//                                                        AX = handle, CX = action taken
//   06h console input     DL = FFh                       AL = byte; zero = 1: none waiting
//   07h console input                                    AL = byte (waits, no echo)
// ---------------------------------------------------------------------------
struct DosRegs {
    uint16_t ax, bx, cx, dx, si, di;
    uint16_t ds, es;
    void* ds_dx;
    void* ds_si;
    void* es_di;
    void* es_bx;
    uint16_t carry;
    uint16_t zero;
};

void plat_int21(DosRegs* regs);

// Handed to the extended version query in SI; a kernel that implements the
// query answers with the same value in CX.
enum { VERSION_QUERY_SIGNATURE = 0x5654 };

// ---------------------------------------------------------------------------
// Far memory: block copies between near memory and a far address.
// ---------------------------------------------------------------------------
void plat_far_read(void* near_dest, FarPtr source, uint16_t count);
void plat_far_write(FarPtr dest, const void* near_source, uint16_t count);

// ---------------------------------------------------------------------------
// The run-time library's heaps.
// ---------------------------------------------------------------------------
// Near heap: the copier's one 32768-byte transfer buffer. Null on failure.
void* plat_near_alloc(uint16_t size);
void plat_near_release(void* block);

// Far heap: the free figure is the largest block that one allocation can
// give, a multiple of 16. One allocation by a 32-bit size; a null FarPtr on
// failure.
uint32_t plat_far_heap_free(void);
FarPtr plat_far_alloc(uint32_t size);
void plat_far_release(FarPtr block);

// ---------------------------------------------------------------------------
// The environment and the argument vector.
// ---------------------------------------------------------------------------
// Value of an environment variable, or null when it does not exist.
const char* plat_getenv(const char* name);

// The program side of the start-up: the backend calls program_main with the
// argument vector (element 0 is the program's DOS name) and ends the program
// with its result as the exit code. program_dos_name is the name the program
// is known by to DOS ("TREVO", "VELMAR").
extern const char program_dos_name[];
int program_main(int argc, char** argv);

// What the program says of itself in the host's --help and in the hints the
// host gives after a failed run; the host's own text goes around it. The
// real-mode backend reads none of it. A program without a synopsis (a
// program of the tests) has no host help: --help and --version are then its
// own command lines, and a failed run gets no hints.
struct ProgramHostHelp {
    const char* synopsis;         // "trevo [switches] source [destination]"
    const char* usage_switches;   // what shows the program's own usage text
    const char* summary;          // whole lines: what the program does
    const char* example_drives;   // the drive settings the example needs
    const char* example;          // a command line with quoted DOS paths
    const char* quoting;          // whole lines on the example's paths, or ""
};
extern const ProgramHostHelp program_host_help;

// ---------------------------------------------------------------------------
// Standard streams of the run-time library.
// ---------------------------------------------------------------------------
// Formatted text to standard error, in text mode: every line feed goes out as
// CR LF. The directives are the C run-time's (the programs use %s, %u, %lu).
void plat_stderr_vprintf(const char* format, va_list args);

// Next character of the standard-input stream, or -1 at its end. The stream
// reads one line at a time and never past the line it is returning.
int16_t plat_stdin_getc(void);

// Wait for one key and consume it; its byte, or -1 when standard input is
// redirected and exhausted.
int16_t plat_wait_key(void);

// End the program with an exit code.
[[noreturn]] void plat_exit(uint8_t code);

// A break: Ctrl-C or Ctrl-Break on DOS, and on a POSIX host the signals that
// end a program from outside (SIGINT, SIGTERM, SIGHUP). With a handler set,
// the backend does not end the program where the break arrives: it notes it,
// and at the next DOS service call calls the handler with the exit code the
// program is to end with (on the host 128 + the signal's number), so that
// the program ends through its own exit path. The handler does not return.
// Without one, a break ends the program at once.
typedef void (*BreakHandler)(uint8_t exit_code);
void plat_set_break_handler(BreakHandler handler);

// ---------------------------------------------------------------------------
// What a copy is to a platform that keeps more of a file than DOS does.
// ---------------------------------------------------------------------------
// None of these changes anything DOS does or answers; the real-mode build
// does nothing for them. A copier names, before it creates a target, the
// source it copies (by the source's open handle; a host that keeps
// permission bits gives the copy its source's) and, before it makes a target
// directory, the source directory it stands for. Before it closes a target
// it gives up on (a failed write, a break, any end of the run with the
// target unfinished), it says so: a platform that writes a file whole at
// its last close then keeps the file that was there, and the delete that
// follows finds nothing of the copy's to remove.
void plat_copy_note(uint16_t source_handle, const char* target);
void plat_copy_note_dir(const char* source_dir, const char* target_dir);
void plat_handle_discard(uint16_t handle);

#endif
