// LAUNCH: runs one program under DOSBox for tools/dosbox-run, the way a
// shell with 2> would, and writes down what happened.
//
//     LAUNCH d:\dir\PROGRAM.EXE [/M:LEAST] [/B:N]
//     LAUNCH d:\dir\BATCH.BAT /S:d:\SHELL.COM
//
// The files beside the program are the runner's: TAIL holds the command
// tail's text (at most 126 bytes, passed to 4B00h as it is, so that it does
// not depend on this program's own tail), CWD the drive and directory to
// make current first (D:\PATH, so that no shell parses it), ENV the
// environment block the
// program gets (NAME=value strings, each ended by a zero; none: a copy of
// this one's), IN becomes its handle 0, OUT and ERR receive handles 1 and 2.
// RESULT gets, one line each:
//
//     cwd failed                CWD could not be made current; nothing ran
//     before verify V drive D   the verify flag and the current drive (a letter)
//     before dir X:\PATH        each drive's current directory, for every drive
//     exit CODE TYPE            what 4Dh gave (TYPE 0: ended normally)
//     exec ERROR                instead of exit: 4B00h failed with this code
//     after ...                 the same as before, after the run
//     stack USED SIZE           bytes of the program's stack it used, of all
//     farblock PARAGRAPHS       the largest block the program took from DOS
//     free PARAGRAPHS           the largest block DOS had just before the run
//     DONE
//
// /M:LEAST leaves the program the least memory that DOS can still load it
// into, so that its far heap has nothing. /B:N breaks into the program at
// its Nth INT 21h call: INT 23h is raised at that call's entry, before DOS
// carries it out, as DOS does when it sees Ctrl-C or Ctrl-Break there (a
// headless DOSBox has no keyboard to press them on, and it sees no Ctrl-C
// in redirected input). /S:SHELL runs the batch file named first through
// that command shell, as SHELL /C d:\dir\BATCH.BAT and TAIL's text after
// it, in place of a program.
#include <stdarg.h>

#include "dosapi.h"
#include "msg.h"
#include "real_mode.h"
#include "text.h"

const char program_dos_name[] = "LAUNCH";

namespace {

enum { PATH_SIZE = 80, TAIL_TEXT_MAX = 126 };
enum { CR = 0x0D };
// The largest environment DOS copies for a program, in paragraphs.
enum { ENV_PARAGRAPHS_MAX = 32768 / 16 };
// /M:LEAST tries one paragraph more each time, from the program's own size.
enum { LEAST_TRIES = ENV_PARAGRAPHS_MAX + 64 };

char program_path[PATH_SIZE];
char shell_path[PATH_SIZE];   // empty: program_path is the program itself
char folder[PATH_SIZE];
uint16_t memory_least;
uint16_t break_call;   // 0: none

// The command tail as 4B00h takes it: length, text, CR.
struct __attribute__((packed)) ExecTail {
    uint8_t length;
    char text[PSP_TAIL_CAPACITY];
};
ExecTail exec_tail;
uint8_t empty_fcb[16 + 20];   // DOS copies 37 bytes per FCB; nothing in them matters
DosExecBlock exec_block;

uint16_t environment_block;

// ---------------------------------------------------------------------------
// Watching the program's memory requests.
// ---------------------------------------------------------------------------

// An INT 21h handler of its own for the time of the run: a successful 48h
// (allocate) is passed on to DOS and its size noted, everything else goes
// straight to DOS. It keeps its data in the code segment, the one segment
// it can name whatever the program's registers hold.
extern "C" {
extern uint16_t launch_old_int21[2];
extern uint16_t launch_largest_block;
extern uint16_t launch_break_countdown;
void launch_int21_hook(void);
}
asm(".section .text.launch_hook,\"ax\",@progbits\n"
    ".globl launch_old_int21, launch_largest_block, launch_break_countdown, launch_int21_hook\n"
    "launch_old_int21: .word 0, 0\n"
    "launch_largest_block: .word 0\n"
    "launch_request: .word 0\n"
    "launch_break_countdown: .word 0\n"
    "launch_int21_hook:\n\t"
    "cmpw $0, %cs:launch_break_countdown\n\t"
    "je 4f\n\t"
    "decw %cs:launch_break_countdown\n\t"
    "jnz 4f\n\t"
    "int $0x23\n"
    "4:\n\t"
    "cmpb $0x48, %ah\n\t"
    "jne 2f\n\t"
    "movw %bx, %cs:launch_request\n\t"
    "pushfw\n\t"
    "lcallw *%cs:launch_old_int21\n\t"
    "jc 1f\n\t"
    "pushw %ax\n\t"
    "movw %cs:launch_request, %ax\n\t"
    "cmpw %cs:launch_largest_block, %ax\n\t"
    "jbe 3f\n\t"
    "movw %ax, %cs:launch_largest_block\n"
    "3:\n\t"
    "popw %ax\n\t"
    "clc\n"
    "1:\n\t"
    "lretw $2\n"
    "2:\n\t"
    "ljmpw *%cs:launch_old_int21\n"
    ".previous");

uint16_t code_segment(void)
{
    uint16_t segment;
    asm("movw %%cs, %0" : "=r"(segment));
    return segment;
}

void hook_int21(void)
{
    DosRegs regs = real_regs(DOS_GET_VECTOR, 0x21);
    plat_int21(&regs);
    uint16_t old[2] = {regs.bx, regs.es};
    plat_far_write(far_ptr(code_segment(), real_offset((void*)launch_old_int21)), old, sizeof old);
    regs = real_regs(DOS_SET_VECTOR, 0x21);
    regs.ds = code_segment();
    regs.dx = real_offset((void*)launch_int21_hook);
    plat_int21(&regs);
}

void unhook_int21(void)
{
    uint16_t old[2];
    plat_far_read(old, far_ptr(code_segment(), real_offset((void*)launch_old_int21)), sizeof old);
    DosRegs regs = real_regs(DOS_SET_VECTOR, 0x21);
    regs.ds = old[1];
    regs.dx = old[0];
    plat_int21(&regs);
}

void forget_blocks_taken(void)
{
    const uint16_t none = 0;
    plat_far_write(far_ptr(code_segment(), real_offset((void*)&launch_largest_block)), &none, 2);
}

void break_at_call(uint16_t call)
{
    plat_far_write(far_ptr(code_segment(), real_offset((void*)&launch_break_countdown)), &call, 2);
}

uint16_t largest_block_taken(void)
{
    uint16_t value;
    plat_far_read(&value, far_ptr(code_segment(), real_offset((void*)&launch_largest_block)), 2);
    return value;
}

// ---------------------------------------------------------------------------
// Files and memory.
// ---------------------------------------------------------------------------

void file_path(char* path, const char* name)
{
    text_copy_cut(path, folder, PATH_SIZE);
    text_append_max(path, name, PATH_SIZE);
}

uint16_t open_file(const char* name, uint16_t mode, uint16_t action, uint16_t* handle)
{
    char path[PATH_SIZE];
    file_path(path, name);
    return dos_open_ext(mode, 0, &action, path, handle);
}

// Reads up to capacity bytes of a runner file into near memory; the count.
uint16_t read_small_file(const char* name, void* buffer, uint16_t capacity)
{
    uint16_t handle;
    if (!open_file(name, OPEN_READ, OPEN_EXISTING, &handle))
        return 0;
    uint16_t count = capacity;
    if (!dos_read(handle, &count, buffer))
        count = 0;
    dos_close(handle);
    return count;
}

uint16_t allocate(uint16_t paragraphs, uint16_t* segment)
{
    DosRegs regs = real_regs(DOS_ALLOCATE);
    regs.bx = paragraphs;
    plat_int21(&regs);
    if (regs.carry)
        return 0;
    *segment = regs.ax;
    return 1;
}

uint16_t largest_free(void)
{
    DosRegs regs = real_regs(DOS_ALLOCATE);
    regs.bx = LARGEST_BLOCK_QUERY;
    plat_int21(&regs);
    return regs.carry ? regs.bx : (uint16_t)LARGEST_BLOCK_QUERY;
}

void release(uint16_t segment)
{
    if (segment == 0)
        return;
    DosRegs regs = real_regs(DOS_RELEASE);
    regs.es = segment;
    plat_int21(&regs);
}

// The environment: the ENV file's strings, then the empty one that ends
// the block, in a block of DOS memory of its own, cut to its size.
enum { ENV_CHUNK = 256, ENV_LIMIT = 32768 };

void resize(uint16_t segment, uint16_t paragraphs)
{
    DosRegs regs = real_regs(DOS_RESIZE);
    regs.es = segment;
    regs.bx = paragraphs;
    plat_int21(&regs);
}

void load_environment(void)
{
    uint16_t handle;
    if (!open_file("ENV", OPEN_READ, OPEN_EXISTING, &handle))
        return;
    uint16_t segment;
    if (!allocate((uint16_t)ENV_LIMIT / (uint16_t)PARAGRAPH_SIZE, &segment)) {
        dos_close(handle);
        return;
    }
    uint16_t at = 0;
    uint8_t chunk[ENV_CHUNK];
    for (;;) {
        uint16_t count = ENV_CHUNK;
        if (at + count > ENV_LIMIT - 2)
            count = (uint16_t)(ENV_LIMIT - 2 - at);
        if (count == 0 || !dos_read(handle, &count, chunk) || count == 0)
            break;
        plat_far_write(far_ptr(segment, at), chunk, count);
        at = (uint16_t)(at + count);
    }
    dos_close(handle);
    const uint8_t end[2] = {0, 0};
    plat_far_write(far_ptr(segment, at), end, 2);
    resize(segment, (uint16_t)((at + 2 + PARAGRAPH_SIZE - 1) / PARAGRAPH_SIZE));
    environment_block = segment;
}

void load_tail(void)
{
    uint16_t count = 0;
    if (shell_path[0]) {
        exec_tail.text[0] = 0;
        text_append_max(exec_tail.text, " /C ", TAIL_TEXT_MAX + 1);
        text_append_max(exec_tail.text, program_path, TAIL_TEXT_MAX + 1);
        count = text_length(exec_tail.text);
    }
    count = (uint16_t)(count + read_small_file("TAIL", exec_tail.text + count, (uint16_t)(TAIL_TEXT_MAX - count)));
    exec_tail.length = (uint8_t)count;
    exec_tail.text[count] = CR;
}

// What the program's header says it needs: its prefix, its image and the
// memory it asks for beyond the image.
enum { MZ_HEADER_WORDS = 14 };
uint16_t program_paragraphs(void)
{
    uint16_t header[MZ_HEADER_WORDS];
    uint16_t handle;
    uint16_t action = OPEN_EXISTING;
    if (!dos_open_ext(OPEN_READ, 0, &action, program_path, &handle))
        return 0;
    uint16_t count = sizeof header;
    uint16_t ok = dos_read(handle, &count, header) && count == sizeof header;
    dos_close(handle);
    if (!ok)
        return 0;
    uint32_t bytes = (uint32_t)header[2] * 512 - (header[1] ? 512 - header[1] : 0);
    uint32_t image = (bytes + 15) / 16 - header[4];
    return (uint16_t)(sizeof(DosPsp) / PARAGRAPH_SIZE + image + header[5]);
}

// ---------------------------------------------------------------------------
// The run.
// ---------------------------------------------------------------------------

uint16_t enter_start_dir(void)
{
    char dir[PATH_SIZE];
    uint16_t count = read_small_file("CWD", dir, PATH_SIZE - 1);
    if (count == 0)
        return 1;
    dir[count] = 0;
    uint16_t drive = (uint16_t)(char_upper(dir[0]) - 'A');
    if (count < 2 || dir[1] != ':' || !drive_is_valid(drive))
        return 0;
    dos_select_drive(drive);
    return change_dir(dir);
}

// The record is opened before the run and kept from the program, so that
// nothing of the launcher's lies open in the program's handle table.
uint16_t result_handle;

uint16_t open_result(void)
{
    return open_file("RESULT", (uint16_t)OPEN_WRITE | (uint16_t)OPEN_NO_INHERIT, CREATE_OR_REPLACE, &result_handle);
}

// One line of the record, through the library's formatter.
void note(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    msg.output_handle = result_handle;
    msg_format(format, args);
    va_end(args);
}

// What a program must leave as it found it: the verify flag, the current
// drive and every drive's current directory.
void write_state(const char* when)
{
    note("%s verify %u drive %c\n", when, dos_get_verify(), 'A' + dos_current_drive());
    char dir[PATH_SIZE];
    for (uint16_t d = 0; d < DOS_DRIVE_COUNT; d++)
        if (get_drive_dir(dir, d))
            note("%s dir %s\n", when, dir);
}

// The program's handles 0, 1 and 2 are the runner's files. This program
// writes nothing to its own standard handles, so they need not come back.
uint16_t redirect_handles(void)
{
    struct {
        const char* name;
        uint16_t mode;
        uint16_t action;
        uint16_t target;
    } const files[] = {
        {"IN", OPEN_READ, OPEN_EXISTING, STDIN_HANDLE},
        {"OUT", OPEN_WRITE, CREATE_OR_REPLACE, STDOUT_HANDLE},
        {"ERR", OPEN_WRITE, CREATE_OR_REPLACE, STDERR_HANDLE},
    };
    for (const auto& f : files) {
        uint16_t handle;
        if (!open_file(f.name, f.mode, f.action, &handle))
            return 0;
        DosRegs regs = real_regs(DOS_FORCE_DUP);
        regs.bx = handle;
        regs.cx = f.target;
        plat_int21(&regs);
        dos_close(handle);
        if (regs.carry)
            return 0;
    }
    return 1;
}

// 4B00h; 0 on success, else DOS's error code.
uint16_t exec_program(void)
{
    uint16_t data = real_data_segment();
    exec_block.environment = environment_block;
    exec_block.tail_offset = real_offset(&exec_tail);
    exec_block.tail_segment = data;
    exec_block.fcb1_offset = real_offset(empty_fcb);
    exec_block.fcb1_segment = data;
    exec_block.fcb2_offset = real_offset(empty_fcb);
    exec_block.fcb2_segment = data;
    forget_blocks_taken();   // only the program's own count
    break_at_call(break_call);
    DosRegs regs = real_regs(DOS_EXEC, DOS_EXEC_RUN);
    regs.ds_dx = shell_path[0] ? shell_path : program_path;
    regs.es_bx = &exec_block;
    plat_int21(&regs);
    // The count is the program's: a break must not reach this program's
    // own calls after it.
    break_at_call(0);
    return regs.carry ? regs.ax : 0;
}

// Leaves DOS a hole of the given size below a block that takes all the
// rest: the program loads into the hole. The block that fills the rest.
uint16_t leave_only(uint16_t paragraphs)
{
    uint16_t hole;
    uint16_t rest = 0;
    if (!allocate(paragraphs, &hole))
        return 0;
    uint16_t largest = largest_free();
    if (largest == 0 || !allocate(largest, &rest))
        rest = 0;
    release(hole);
    return rest;
}

// Started high (the runner loads it into upper memory, so that it takes
// nothing from the program), this program finds upper memory searched
// first. The program gets DOS as a shell leaves it: conventional memory
// only, first fit. The setting goes back afterwards.
struct MemorySetting {
    uint16_t strategy;
    uint16_t umb_link;
};

MemorySetting memory_setting(void)
{
    MemorySetting m;
    DosRegs regs = real_regs(DOS_ALLOC_STRATEGY, DOS_STRATEGY_GET);
    plat_int21(&regs);
    m.strategy = regs.ax;
    regs = real_regs(DOS_ALLOC_STRATEGY, DOS_UMB_LINK_GET);
    plat_int21(&regs);
    m.umb_link = regs.ax & 0xFF;
    return m;
}

void set_memory(MemorySetting m)
{
    DosRegs regs = real_regs(DOS_ALLOC_STRATEGY, DOS_UMB_LINK_SET);
    regs.bx = m.umb_link;
    plat_int21(&regs);
    regs = real_regs(DOS_ALLOC_STRATEGY, DOS_STRATEGY_SET);
    regs.bx = m.strategy;
    plat_int21(&regs);
}

uint16_t run_program(void)
{
    if (!memory_least)
        return exec_program();
    uint16_t least = program_paragraphs();
    for (uint16_t i = 0; i < LEAST_TRIES; i++) {
        uint16_t rest = leave_only((uint16_t)(least + i));
        uint16_t error = exec_program();
        release(rest);
        if (error != DOS_ERR_INSUFFICIENT_MEMORY)
            return error;
    }
    return DOS_ERR_INSUFFICIENT_MEMORY;
}

// The program's prefix after its end: the first in conventional memory
// with this program as its parent. Its memory is free again but still
// holds what the program left in it.
enum { MEMORY_LOW_SEGMENT = 0x0060, MEMORY_TOP_SEGMENT = 0xA000 };
uint16_t find_child_psp(void)
{
    for (uint32_t segment = MEMORY_LOW_SEGMENT; segment < MEMORY_TOP_SEGMENT; segment++) {
        DosPsp psp;
        plat_far_read(&psp, far_ptr((uint16_t)segment, 0), offsetof(DosPsp, reserved_18));
        if (psp.signature == PSP_SIGNATURE && psp.parent == real_psp)
            return (uint16_t)segment;
    }
    return 0;
}

// From the bottom of the stack up, the first byte that is no longer the
// fill is the deepest the stack reached.
uint16_t measure_stack(uint16_t* used, uint16_t* size)
{
    uint16_t psp = find_child_psp();
    if (psp == 0)
        return 0;
    uint16_t code = (uint16_t)(psp + sizeof(DosPsp) / PARAGRAPH_SIZE);
    RealStackRecord record;
    plat_far_read(&record, far_ptr(code, 0), sizeof record);
    if (record.mark != STACK_RECORD_MARK || record.stack_top <= record.stack_bottom)
        return 0;
    uint16_t data = (uint16_t)(code + record.data_paragraph);
    uint16_t at = record.stack_bottom;
    while (at < record.stack_top) {
        uint8_t byte;
        plat_far_read(&byte, far_ptr(data, at), 1);
        if (byte != STACK_FILL)
            break;
        at++;
    }
    *used = (uint16_t)(record.stack_top - at);
    *size = (uint16_t)(record.stack_top - record.stack_bottom);
    return 1;
}

void write_end(uint16_t exec_error)
{
    if (exec_error) {
        note("exec %u\n", exec_error);
        return;
    }
    DosRegs regs = real_regs(DOS_CHILD_EXIT_CODE);
    plat_int21(&regs);
    note("exit %u %u\n", regs.ax & 0xFF, regs.ax >> 8);
}

void write_memory(uint16_t exec_error, uint16_t free_before)
{
    uint16_t used, size;
    if (!exec_error && measure_stack(&used, &size))
        note("stack %u %u\n", used, size);
    note("farblock %u\n", largest_block_taken());
    note("free %u\n", free_before);
    note("DONE\n");
}

// The program's path, then the optional /M:LEAST, /B:N and /S:SHELL.
uint16_t read_arguments(int argc, char** argv)
{
    if (argc < 2 || !text_copy_cut(program_path, argv[1], PATH_SIZE))
        return 0;
    text_copy(folder, program_path);
    char* cut = folder;
    for (char* p = folder; *p; p++)
        if (*p == '\\')
            cut = p + 1;
    *cut = 0;
    for (int i = 2; i < argc; i++) {
        const char* m = argv[i];
        if (m[0] != '/' || m[1] == 0 || m[2] != ':')
            return 0;
        if (char_upper(m[1]) == 'M' && text_equal(m + 3, "LEAST")) {
            memory_least = 1;
        } else if (char_upper(m[1]) == 'S' && m[3]) {
            if (!text_copy_cut(shell_path, m + 3, PATH_SIZE))
                return 0;
        } else if (char_upper(m[1]) == 'B' && char_is_digit(m[3])) {
            uint32_t call = 0;
            for (const char* d = m + 3; *d; d++) {
                if (!char_is_digit(*d) || call > 0xFFFF)
                    return 0;
                call = call * 10 + (uint32_t)(*d - '0');
            }
            if (call == 0 || call > 0xFFFF)
                return 0;
            break_call = (uint16_t)call;
        } else {
            return 0;
        }
    }
    return 1;
}

}   // namespace

int program_main(int argc, char** argv)
{
    if (!read_arguments(argc, argv))
        return 2;
    load_tail();
    load_environment();
    if (!open_result())
        return 3;
    if (!enter_start_dir()) {
        note("cwd failed\n");
        return 3;
    }
    write_state("before");
    if (!redirect_handles())
        return 3;
    MemorySetting saved = memory_setting();
    set_memory(MemorySetting{DOS_STRATEGY_LOW_FIRST_FIT, 0});
    uint16_t free_before = largest_free();
    hook_int21();
    uint16_t exec_error = run_program();
    unhook_int21();
    set_memory(saved);
    release(environment_block);
    write_end(exec_error);
    write_state("after");
    write_memory(exec_error, free_before);
    dos_close(result_handle);
    return 0;
}
