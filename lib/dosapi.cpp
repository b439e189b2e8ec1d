// The DOS service layer. Each routine loads the registers of one INT 21h
// service, calls it through the seam and reads the answer back; the composite
// routines further down only combine these.
#include "dosapi.h"

#include "msg.h"
#include "text.h"

constinit DosState dosapi = {};

void dos_reset(void)
{
    dosapi = DosState{};
}

static int16_t take_error(int16_t* word)
{
    int16_t code = *word;
    *word = 0;
    return code;
}

int16_t dos_get_last_error(void)
{
    return dosapi.dos_last_error;
}

int16_t dos_take_last_error(void)
{
    return take_error(&dosapi.dos_last_error);
}

int16_t dos_get_aux_error(void)
{
    return dosapi.dos_aux_error;
}

int16_t dos_take_aux_error(void)
{
    return take_error(&dosapi.dos_aux_error);
}

// A drive number of DOS_DRIVE_COUNT or more must never reach DOS: drive + 1
// would wrap to 0 in DL, which DOS reads as "the current drive".

// The registers of one service: its number in AH, its subfunction in AL.
static DosRegs dos_regs(uint8_t service, uint8_t subfunction = 0)
{
    DosRegs regs = {};
    regs.ax = (uint16_t)((service << 8) | subfunction);
    return regs;
}

// DS:DX and its kin hold an address whichever way DOS uses the memory there:
// a path or a buffer that DOS only reads goes into them as it is.
static void* dos_address(const void* data)
{
    return const_cast<void*>(data);
}

// Carry clear is success for every service but 36h.
static uint16_t dos_call(DosRegs* regs)
{
    plat_int21(regs);
    return regs->carry ? 0 : 1;
}

// The handle, directory, find and canonical-name primitives keep the code of
// their last failure for the caller; a success leaves it alone.
static uint16_t dos_call_recorded(DosRegs* regs)
{
    plat_int21(regs);
    if (regs->carry) {
        dosapi.dos_last_error = (int16_t)(int8_t)(regs->ax & 0xFF);
        return 0;
    }
    return 1;
}

// Whether every name of a path to be created is made of characters DOS
// allows. A DOS that does not refuse the others itself makes a name that
// DOS cannot reach again (DOSBox makes C:\O* on a mounted folder), so the
// services that create refuse them first, with DOS's "path not found". The
// drive's colon and the separators are no names' characters; a trail byte
// belongs to its lead byte.
static uint16_t dos_names_allowed(const char* path)
{
    const char* scan = path;
    if (scan[0] != 0 && !is_dbcs_lead((uint8_t)scan[0]) && scan[1] == ':')
        scan += 2;
    while (*scan != 0) {
        uint8_t c = (uint8_t)*scan;
        if (c < 0x20 || text_find_char(" \"*+,:;<=>?[]|", (char)c) != 0)
            return 0;
        scan += (is_dbcs_lead(c) && scan[1] != 0) ? 2 : 1;
    }
    return 1;
}

static uint16_t dos_refuse_name(void)
{
    dosapi.dos_last_error = DOS_ERR_PATH_NOT_FOUND;
    return 0;
}

// ---------------------------------------------------------------------------
// Recording primitives.
// ---------------------------------------------------------------------------

uint16_t dos_delete_file(const char* path)
{
    DosRegs regs = dos_regs(DOS_DELETE);
    regs.ds_dx = dos_address(path);
    return dos_call_recorded(&regs);
}

uint16_t dos_open_ext(uint16_t mode, uint16_t attributes, uint16_t* action, const char* path, uint16_t* handle)
{
    if ((*action & OPEN_IF_MISSING_MASK) == OPEN_IF_MISSING_CREATE && !dos_names_allowed(path))
        return dos_refuse_name();
    DosRegs regs = dos_regs(DOS_OPEN_EXT);
    regs.bx = mode;
    regs.cx = attributes;
    regs.dx = *action;
    regs.ds_si = dos_address(path);
    if (!dos_call_recorded(&regs))
        return 0;
    *handle = regs.ax;
    *action = regs.cx;
    return 1;
}

uint16_t dos_close(uint16_t handle)
{
    DosRegs regs = dos_regs(DOS_CLOSE);
    regs.bx = handle;
    return dos_call_recorded(&regs);
}

uint16_t dos_read(uint16_t handle, uint16_t* count, void* buffer)
{
    DosRegs regs = dos_regs(DOS_READ);
    regs.bx = handle;
    regs.cx = *count;
    regs.ds_dx = buffer;
    if (!dos_call_recorded(&regs))
        return 0;
    *count = regs.ax;
    return 1;
}

// A full disk is not a failure here: the count comes back smaller and the
// caller compares.
uint16_t dos_write(uint16_t handle, uint16_t* count, const void* buffer)
{
    DosRegs regs = dos_regs(DOS_WRITE);
    regs.bx = handle;
    regs.cx = *count;
    regs.ds_dx = dos_address(buffer);
    if (!dos_call_recorded(&regs))
        return 0;
    *count = regs.ax;
    return 1;
}

uint16_t dos_make_dir(const char* path)
{
    if (!dos_names_allowed(path))
        return dos_refuse_name();
    DosRegs regs = dos_regs(DOS_MAKE_DIR);
    regs.ds_dx = dos_address(path);
    return dos_call_recorded(&regs);
}

uint16_t dos_remove_dir(const char* path)
{
    DosRegs regs = dos_regs(DOS_REMOVE_DIR);
    regs.ds_dx = dos_address(path);
    return dos_call_recorded(&regs);
}

uint16_t dos_find_first(uint16_t attributes, const char* spec)
{
    DosRegs regs = dos_regs(DOS_FIND_FIRST);
    regs.cx = attributes;
    regs.ds_dx = dos_address(spec);
    return dos_call_recorded(&regs);
}

uint16_t dos_find_next(void)
{
    DosRegs regs = dos_regs(DOS_FIND_NEXT);
    return dos_call_recorded(&regs);
}

enum { TRUENAME_SIZE = 128 };

// DOS writes the name straight into the buffer it is given; it gets a
// scratch one so that the caller's stays untouched when the call fails.
uint16_t dos_truename(const char* spec, char* out)
{
    char name[TRUENAME_SIZE];
    name[0] = 0;
    DosRegs regs = dos_regs(DOS_TRUENAME);
    regs.ds_si = dos_address(spec);
    regs.es_di = name;
    if (!dos_call_recorded(&regs))
        return 0;
    name[TRUENAME_SIZE - 1] = 0;
    text_copy(out, name);
    return 1;
}

// ---------------------------------------------------------------------------
// Services that record nothing.
// ---------------------------------------------------------------------------

uint16_t dos_get_attributes(const char* path, uint8_t* attribute)
{
    DosRegs regs = dos_regs(DOS_ATTRIBUTES, DOS_ATTRIBUTES_GET);
    regs.ds_dx = dos_address(path);
    if (!dos_call(&regs))
        return 0;
    *attribute = (uint8_t)(regs.cx & 0xFF);
    return 1;
}

uint16_t dos_path_exists(const char* path)
{
    uint8_t scratch;
    return dos_get_attributes(path, &scratch);
}

uint16_t dos_set_attributes(const char* path, uint8_t attribute)
{
    DosRegs regs = dos_regs(DOS_ATTRIBUTES, DOS_ATTRIBUTES_SET);
    regs.cx = attribute;
    regs.ds_dx = dos_address(path);
    return dos_call(&regs);
}

uint16_t dos_set_file_time(uint16_t handle, uint16_t date, uint16_t time)
{
    DosRegs regs = dos_regs(DOS_FILE_TIME, DOS_FILE_TIME_SET);
    regs.bx = handle;
    regs.cx = time;
    regs.dx = date;
    return dos_call(&regs);
}

// 36h reports a bad drive by AX = FFFFh, not by the carry flag.
uint16_t dos_free_space(uint16_t drive, uint32_t* bytes)
{
    if (drive >= DOS_DRIVE_COUNT)
        return 0;
    DosRegs regs = dos_regs(DOS_FREE_SPACE);
    regs.dx = (uint16_t)(drive + 1);
    plat_int21(&regs);
    if (regs.ax == 0xFFFF)
        return 0;
    *bytes = (uint32_t)regs.ax * regs.cx * regs.bx;
    return 1;
}

uint16_t dos_set_dta(DosFindRecord* record)
{
    DosRegs regs = dos_regs(DOS_SET_DTA);
    regs.ds_dx = record;
    plat_int21(&regs);
    return 1;
}

DosFindRecord* dos_get_dta(void)
{
    DosRegs regs = dos_regs(DOS_GET_DTA);
    plat_int21(&regs);
    return (DosFindRecord*)regs.es_bx;
}

uint16_t dos_get_verify(void)
{
    DosRegs regs = dos_regs(DOS_GET_VERIFY);
    plat_int21(&regs);
    return regs.ax & 0xFF;
}

uint16_t dos_set_verify(uint16_t flag)
{
    DosRegs regs = dos_regs(DOS_SET_VERIFY, (uint8_t)flag);
    plat_int21(&regs);
    return 1;
}

// A kernel that knows the extended query answers with the signature in CX;
// any other DOS gets asked for its true version, which comes back with the
// major number in BL, so the two bytes change places.
uint16_t dos_query_version(uint16_t* version)
{
    DosRegs regs = dos_regs(DOS_VERSION, DOS_VERSION_EXTENDED);
    regs.cx = 0;
    regs.si = VERSION_QUERY_SIGNATURE;
    regs.di = 3;
    plat_int21(&regs);
    if (!regs.carry && regs.cx == VERSION_QUERY_SIGNATURE) {
        *version = regs.dx;
        return 1;
    }
    regs = dos_regs(DOS_TRUE_VERSION, DOS_TRUE_VERSION_GET);
    plat_int21(&regs);
    *version = (uint16_t)(((regs.bx & 0xFF) << 8) | (regs.bx >> 8));
    return 1;
}

uint16_t is_dos_710(void)
{
    uint16_t version;
    return dos_query_version(&version) && version == DOS_VERSION_710;
}

uint16_t dos_current_drive(void)
{
    DosRegs regs = dos_regs(DOS_CURRENT_DRIVE);
    plat_int21(&regs);
    return regs.ax & 0xFF;
}

void dos_select_drive(uint16_t drive)
{
    DosRegs regs = dos_regs(DOS_SELECT_DRIVE);
    regs.dx = drive & 0xFF;
    plat_int21(&regs);
}

uint16_t dos_get_psp(void)
{
    DosRegs regs = dos_regs(DOS_GET_PSP);
    plat_int21(&regs);
    return regs.bx;
}

uint16_t dos_psp_tail(char* tail)
{
    uint16_t psp = dos_get_psp();
    uint8_t length;
    plat_far_read(&length, far_ptr(psp, offsetof(DosPsp, tail_length)), 1);
    if (length > PSP_TAIL_CAPACITY)
        length = PSP_TAIL_CAPACITY;
    plat_far_read(tail, far_ptr(psp, offsetof(DosPsp, tail)), length);
    tail[length] = 0;
    return length;
}

uint16_t dos_is_removable(uint16_t drive, uint16_t* removable)
{
    if (drive >= DOS_DRIVE_COUNT)
        return 0;
    DosRegs regs = dos_regs(DOS_IOCTL, DOS_IOCTL_REMOVABLE);
    regs.bx = (uint16_t)(drive + 1);
    if (!dos_call(&regs))
        return 0;
    *removable = regs.ax == 0 ? 1 : 0;
    return 1;
}

// The FCB services report in AL, not in the carry flag.
uint16_t dos_fcb_call(uint8_t function, DosExtendedFcb* fcb)
{
    DosRegs regs = dos_regs(function);
    regs.ds_dx = fcb;
    plat_int21(&regs);
    return (regs.ax & 0xFF) == 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Composite routines.
// ---------------------------------------------------------------------------

enum { DOS_CURDIR_SIZE = 64 };

uint16_t get_drive_dir(char* buffer, uint16_t drive)
{
    if (drive >= DOS_DRIVE_COUNT)
        return 0;
    char directory[DOS_CURDIR_SIZE];
    DosRegs regs = dos_regs(DOS_CURRENT_DIR);
    regs.dx = (uint16_t)(drive + 1);
    regs.ds_si = directory;
    if (!dos_call(&regs))
        return 0;
    directory[DOS_CURDIR_SIZE - 1] = 0;
    buffer[0] = (char)('A' + drive);
    buffer[1] = ':';
    buffer[2] = '\\';
    text_copy(buffer + 3, directory);
    return 1;
}

uint16_t change_dir(const char* path)
{
    DosRegs regs = dos_regs(DOS_CHANGE_DIR);
    regs.ds_dx = dos_address(path);
    return dos_call(&regs);
}

// DOS does not refuse a selection; it just stays on the old drive, so the
// only test is to look which drive is current afterwards.
uint16_t drive_is_valid(uint16_t drive)
{
    if (drive >= DOS_DRIVE_COUNT)
        return 0;
    uint16_t previous = dos_current_drive();
    dos_select_drive(drive);
    if (dos_current_drive() != drive)
        return 0;
    dos_select_drive(previous);
    return 1;
}

enum { SAVED_DIR_SIZE = 80 };

uint16_t dos_can_enter_dir(const char* path, uint16_t drive)
{
    char saved[SAVED_DIR_SIZE];
    if (!get_drive_dir(saved, drive))
        return 0;
    uint16_t entered = change_dir(path);
    (void)change_dir(saved);   // where the drive was a moment ago can be entered again
    return entered;
}

uint16_t make_dir_path(char* path)
{
    uint16_t drive;
    char* level;
    if (path[0] != 0 && path[1] == ':') {
        drive = (uint16_t)((uint8_t)char_upper(path[0]) - 'A');
        level = path + 2;
    } else {
        drive = dos_current_drive();
        level = path;
    }
    if (!drive_is_valid(drive))
        return 0;

    // Create each level in turn; one that exists already just fails. The
    // search for the end of a level starts behind its first character so
    // that a leading root backslash is not taken for a level of its own. A
    // level whose name DOS forbids is not made, nor anything below it.
    while (*level != 0) {
        char* cut = level + 1;
        while (*cut != 0 && *cut != '\\')
            cut++;
        char kept = *cut;
        *cut = 0;
        uint16_t allowed = dos_names_allowed(path);
        if (allowed) {
            DosRegs regs = dos_regs(DOS_MAKE_DIR);
            regs.ds_dx = path;
            plat_int21(&regs);
        }
        *cut = kept;
        if (!allowed)
            break;
        level = cut;
    }

    // Whether the whole path is a directory now is best asked of DOS by
    // entering it.
    return dos_can_enter_dir(path, drive);
}

// A refused query means the run-time's own key routine has lost its footing;
// it stops the way a failed assertion there does.
uint16_t handle_is_device(uint16_t handle)
{
    DosRegs regs = dos_regs(DOS_IOCTL, DOS_IOCTL_DEVICE_INFO);
    regs.bx = handle;
    if (!dos_call(&regs)) {
        msg_stream_eprint("Assertion failed: %s, file %s, line %d\n", "!regs.x.cflag", "getkey", 54);
        msg_stream_eprint("Abnormal program termination\n");
        dos_exit(DOS_EXIT_ASSERT);
    }
    return (regs.dx & DEVICE_IS_CHARACTER) ? 1 : 0;
}

uint8_t read_key(void)
{
    if (handle_is_device(0)) {
        DosRegs regs = dos_regs(DOS_CONSOLE_INPUT);
        plat_int21(&regs);
        return (uint8_t)(regs.ax & 0xFF);
    }
    DosRegs regs = dos_regs(DOS_CONSOLE_IO);
    regs.dx = 0xFF;
    plat_int21(&regs);
    if (regs.zero)
        dos_end_of_input();
    return (uint8_t)(regs.ax & 0xFF);
}

// A quoted word is how a long file name reaches a DOS program; this one
// works on short names only and says so rather than guess. A quote inside a
// switch (from '/' or '-' to the next blank) is the switch's business.
void refuse_quoted_names(void)
{
    char tail[PSP_TAIL_SIZE];
    uint16_t length = dos_psp_tail(tail);

    uint16_t i = 0;
    while (i < length) {
        char c = tail[i];
        if (c == '/' || c == '-') {
            i++;
            while (i < length && !char_is_blank(tail[i]))
                i++;
            i++;   // the blank that ends the switch
            continue;
        }
        if (c == '"') {
            msg_print("This utility does not support long file names\n");
            dos_exit(DOS_EXIT_LONG_NAME);
        }
        i++;
    }
}

FarPtr dos_dbcs_table(void)
{
    DosRegs regs = dos_regs(DOS_DBCS_TABLE);
    plat_int21(&regs);
    // A DOS without the service leaves DS:SI as loaded (0:0): no table.
    if (regs.carry)
        return far_ptr(0, 0);
    return far_ptr(regs.ds, regs.si);
}

// The ranges are copied into near memory on first use, so that the per-byte
// test of the path scanners costs neither a DOS call nor a far read.
static void load_dbcs_ranges(void)
{
    dosapi.dbcs_table_loaded = 1;
    FarPtr pair = dos_dbcs_table();
    if (far_is_null(pair))
        return;
    for (;;) {
        uint8_t range[2];
        plat_far_read(range, pair, 2);
        if (range[0] == 0)
            return;
        if (dosapi.dbcs_range_count == DBCS_MAX_RANGES) {
            dosapi.dbcs_more = pair;
            return;
        }
        dosapi.dbcs_ranges[dosapi.dbcs_range_count][0] = range[0];
        dosapi.dbcs_ranges[dosapi.dbcs_range_count][1] = range[1];
        dosapi.dbcs_range_count++;
        pair.offset = (uint16_t)(pair.offset + 2);
    }
}

// The rest of a long table, straight from DOS's copy. The walk stays within
// the table's segment, so a table without its terminator still ends.
static uint16_t in_more_ranges(uint8_t byte)
{
    FarPtr pair = dosapi.dbcs_more;
    for (uint16_t left = 0x8000u; left != 0; left--) {
        uint8_t range[2];
        plat_far_read(range, pair, 2);
        if (range[0] == 0)
            return 0;
        if (range[0] <= byte && byte <= range[1])
            return 1;
        if (pair.offset > 0xFFFDu)
            return 0;
        pair.offset = (uint16_t)(pair.offset + 2);
    }
    return 0;
}

uint16_t is_dbcs_lead(uint8_t byte)
{
    if (!dosapi.dbcs_table_loaded)
        load_dbcs_ranges();
    for (uint16_t i = 0; i < dosapi.dbcs_range_count; i++) {
        if (dosapi.dbcs_ranges[i][0] <= byte && byte <= dosapi.dbcs_ranges[i][1])
            return 1;
    }
    if (!far_is_null(dosapi.dbcs_more))
        return in_more_ranges(byte);
    return 0;
}

// ---------------------------------------------------------------------------
// Ending the program.
// ---------------------------------------------------------------------------

void dos_set_exit_hook(void (*hook)(void))
{
    dosapi.exit_hook = hook;
}

// The hook is taken off before it runs: if it ends the program itself, that
// end goes straight out instead of running the hook again.
void dos_exit(uint8_t code)
{
    void (*hook)(void) = dosapi.exit_hook;
    dosapi.exit_hook = 0;
    if (hook)
        hook();
    plat_exit(code);
}

void dos_exit_on_break(void)
{
    plat_set_break_handler(dos_exit);
}

void dos_end_of_input(void)
{
    msg_print("Unexpected end of input file!\n");
    dos_exit(DOS_EXIT_END_OF_INPUT);
}
