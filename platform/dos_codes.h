// The numbers DOS defines: its service numbers, attribute bits, error codes
// and the words of the extended open. The library, every backend and the
// tests name them from here, once.
//
// This header is freestanding: it must compile for real mode as well.
#ifndef PLATFORM_DOS_CODES_H
#define PLATFORM_DOS_CODES_H

// INT 21h services, by the number that goes into AH. What each one takes and
// gives back is listed in seam.h.
enum {
    DOS_CONSOLE_IO = 0x06,
    DOS_CONSOLE_INPUT = 0x07,
    DOS_SELECT_DRIVE = 0x0E,
    DOS_FCB_CLOSE = 0x10,
    DOS_FCB_DELETE = 0x13,
    DOS_FCB_CREATE = 0x16,
    DOS_CURRENT_DRIVE = 0x19,
    DOS_SET_DTA = 0x1A,
    DOS_SET_VERIFY = 0x2E,
    DOS_GET_DTA = 0x2F,
    DOS_VERSION = 0x30,
    DOS_TRUE_VERSION = 0x33,   // AL = 06h
    DOS_FREE_SPACE = 0x36,
    DOS_MAKE_DIR = 0x39,
    DOS_REMOVE_DIR = 0x3A,
    DOS_CHANGE_DIR = 0x3B,
    DOS_CLOSE = 0x3E,
    DOS_READ = 0x3F,
    DOS_WRITE = 0x40,
    DOS_DELETE = 0x41,
    DOS_ATTRIBUTES = 0x43,   // AL = 00h get, 01h set
    DOS_IOCTL = 0x44,        // AL = 00h device information, 08h removable
    DOS_CURRENT_DIR = 0x47,
    DOS_FIND_FIRST = 0x4E,
    DOS_FIND_NEXT = 0x4F,
    DOS_GET_VERIFY = 0x54,
    DOS_FILE_TIME = 0x57,   // AL = 01h set
    DOS_TRUENAME = 0x60,
    DOS_GET_PSP = 0x62,
    DOS_DBCS_TABLE = 0x63,     // AL = 00h
    DOS_COUNTRY_INFO = 0x65,   // AL = 01h extended information
    DOS_OPEN_EXT = 0x6C        // AL = 00h
};

// The services that start and end a program, manage its memory and hand
// it its standard handles: the real-mode start-up and heaps, and the
// launcher that runs a program under a test.
enum {
    DOS_SET_VECTOR = 0x25,   // AL = interrupt, DS:DX = handler
    DOS_GET_VECTOR = 0x35,   // AL = interrupt; ES:BX = handler
    DOS_CREATE = 0x3C,
    DOS_OPEN = 0x3D,   // AL = access mode
    DOS_SEEK = 0x42,   // AL = origin (SEEK_FROM_...), CX:DX = offset; DX:AX = new position
    DOS_DUP_HANDLE = 0x45,
    DOS_FORCE_DUP = 0x46,
    DOS_ALLOCATE = 0x48,    // BX = paragraphs; FFFFh asks for the largest block
    DOS_RELEASE = 0x49,     // ES = block
    DOS_RESIZE = 0x4A,      // ES = block, BX = paragraphs
    DOS_EXEC = 0x4B,        // AL = 00h load and run
    DOS_TERMINATE = 0x4C,   // AL = exit code
    DOS_CHILD_EXIT_CODE = 0x4D,
    DOS_ALLOC_STRATEGY = 0x58   // AL = subfunction below
};
enum { DOS_EXEC_RUN = 0x00 };
// 58h: where 48h looks for memory, and whether the upper memory blocks are
// part of the chain. Strategy 0 takes the first block that fits, in
// conventional memory only.
enum {
    DOS_STRATEGY_GET = 0x00,
    DOS_STRATEGY_SET = 0x01,
    DOS_UMB_LINK_GET = 0x02,
    DOS_UMB_LINK_SET = 0x03,
    DOS_STRATEGY_LOW_FIRST_FIT = 0x00
};

// The handles every program starts with.
enum { STDIN_HANDLE = 0, STDOUT_HANDLE = 1, STDERR_HANDLE = 2 };

// Where 42h counts a handle's new position from.
enum { SEEK_FROM_START = 0, SEEK_FROM_CURRENT = 1 };

// Memory goes in paragraphs of 16 bytes; a request this large can never be
// met, and the failure reports the largest block there is.
enum { PARAGRAPH_SIZE = 16, LARGEST_BLOCK_QUERY = 0xFFFF };

// The subfunctions in AL that the programs use.
enum {
    DOS_ATTRIBUTES_GET = 0x00,
    DOS_ATTRIBUTES_SET = 0x01,
    DOS_IOCTL_DEVICE_INFO = 0x00,
    DOS_IOCTL_REMOVABLE = 0x08,
    DOS_FILE_TIME_GET = 0x00,
    DOS_FILE_TIME_SET = 0x01,
    DOS_TRUE_VERSION_GET = 0x06,
    DOS_COUNTRY_EXTENDED = 0x01,
    DOS_VERSION_EXTENDED = 0xDB,   // with the signature in SI
    DOS_DBCS_TABLE_GET = 0x00,
    DOS_OPEN_EXT_OPEN = 0x00
};

// What some services take or give in place of a value.
enum {
    CONSOLE_IO_INPUT = 0xFF,             // 06h: DL asks for input instead of writing DL
    CONSOLE_END_OF_FILE = 0x1A,          // 07h at the end of redirected input
    FCB_FAILED = 0xFF,                   // AL after an FCB service that failed
    FREE_SPACE_INVALID_DRIVE = 0xFFFF,   // AX after 36h for a drive DOS rejects
    COUNTRY_CURRENT = 0xFFFF,            // 65h: DX (and BX) for the one loaded now
    VERSION_OEM_SHIFTED = 0xFF00,        // 30h: BH = OEM FFh, BL = no serial number
    CURRENT_DIR_DONE = 0x0100            // AX after 47h succeeds
};

// 4408h: what AX says about the drive.
enum { MEDIA_REMOVABLE = 0, MEDIA_FIXED = 1 };

// The attribute byte.
enum {
    ATTR_READ_ONLY = 0x01,
    ATTR_HIDDEN = 0x02,
    ATTR_SYSTEM = 0x04,
    ATTR_VOLUME = 0x08,
    ATTR_DIRECTORY = 0x10,
    ATTR_ARCHIVE = 0x20,
    // What 4301h sets: every bit but label and directory.
    ATTR_CHANGEABLE = ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE
};

// Error codes, as DOS returns them in AX with the carry flag set.
enum {
    DOS_ERR_INVALID_FUNCTION = 1,
    DOS_ERR_FILE_NOT_FOUND = 2,
    DOS_ERR_PATH_NOT_FOUND = 3,
    DOS_ERR_TOO_MANY_OPEN = 4,
    DOS_ERR_ACCESS_DENIED = 5,
    DOS_ERR_INVALID_HANDLE = 6,
    DOS_ERR_INSUFFICIENT_MEMORY = 8,
    DOS_ERR_INVALID_MEMORY = 9,
    DOS_ERR_INVALID_ACCESS = 12,
    DOS_ERR_INVALID_DRIVE = 15,
    DOS_ERR_CURRENT_DIRECTORY = 16,
    DOS_ERR_NO_MORE_FILES = 18,
    DOS_ERR_WRITE_FAULT = 29,
    DOS_ERR_READ_FAULT = 30,
    DOS_ERR_FILE_EXISTS = 80
};

// The extended open (6C00h). The action word in DX: its low nibble says what
// to do with a file that exists, its high nibble with one that does not.
enum {
    OPEN_IF_EXISTS_MASK = 0x0F,
    OPEN_IF_MISSING_MASK = 0xF0,
    OPEN_IF_EXISTS_FAIL = 0x00,
    OPEN_IF_EXISTS_OPEN = 0x01,
    OPEN_IF_EXISTS_REPLACE = 0x02,
    OPEN_IF_MISSING_FAIL = 0x00,
    OPEN_IF_MISSING_CREATE = 0x10,
    OPEN_EXISTING = OPEN_IF_EXISTS_OPEN | OPEN_IF_MISSING_FAIL,
    CREATE_OR_REPLACE = OPEN_IF_EXISTS_REPLACE | OPEN_IF_MISSING_CREATE,
    CREATE_NEW = OPEN_IF_EXISTS_FAIL | OPEN_IF_MISSING_CREATE
};
// The access mode in the low bits of BX (the rest of BX is sharing and
// inheritance).
enum { OPEN_READ = 0, OPEN_WRITE = 1, OPEN_READ_WRITE = 2, OPEN_ACCESS_MASK = 0x07 };
// Added to the mode: a program started from here does not get the handle.
enum { OPEN_NO_INHERIT = 0x80 };
// What was done, in CX afterwards.
enum { OPEN_TAKEN_OPENED = 1, OPEN_TAKEN_CREATED = 2, OPEN_TAKEN_REPLACED = 3 };

// The device word of 4400h. For a character device the bits say what it is;
// for a file the low six bits are its drive (0 = A).
enum {
    DEVICE_STANDARD_INPUT = 0x0001,
    DEVICE_STANDARD_OUTPUT = 0x0002,
    DEVICE_FAST_OUTPUT = 0x0010,   // output through INT 29h
    DEVICE_NOT_AT_END = 0x0040,    // input is not at its end
    DEVICE_IS_CHARACTER = 0x0080,
    DEVICE_RESERVED_HIGH = 0x8000,   // undocumented, but set in the console's word
    // The word DOS gives for its console (80D3h).
    DEVICE_CONSOLE = DEVICE_RESERVED_HIGH | DEVICE_IS_CHARACTER | DEVICE_NOT_AT_END | DEVICE_FAST_OUTPUT |
        DEVICE_STANDARD_OUTPUT | DEVICE_STANDARD_INPUT,
    FILE_NOT_WRITTEN = 0x0040,   // a file's word: nothing written through this handle
    FILE_DRIVE_MASK = 0x003F
};

// DOS numbers its drives from A to Z.
enum { DOS_DRIVE_COUNT = 26 };

#endif
