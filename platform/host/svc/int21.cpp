// INT 21h of the host DOS: one table, a row per service, and the dispatch
// that reads it.
//
// A row names the service (AH, and AL where the service is one subfunction
// of several), the routine that serves it, the pointers the routine will
// follow and whether the call only keeps books. A call that no row serves
// fails with 1 (invalid function), as DOS fails it.
//
// A null pointer where a service would read a name fails with 3 (path not
// found), one where it would use a buffer with 9 (invalid memory block
// address): DOS would read or write the interrupt table at 0000:0000, which
// here is no memory at all. Names are looked at before buffers, as DOS
// comes to them in that order.
//
// A new service is one row here and one routine in the room it belongs to.
#include "host_attributes.h"
#include "host_breaks.h"
#include "host_common.h"
#include "host_console.h"
#include "host_drives.h"
#include "host_files.h"
#include "host_find.h"
#include "host_machine.h"
#include "host_paths.h"

namespace {

// What a row's routine needs, and what the dispatch does around it.
enum : uint8_t {
    HOST_NAME_DX = 0x01,     // DS:DX names a path
    HOST_NAME_SI = 0x02,     // DS:SI names a path
    HOST_BUFFER_DX = 0x04,   // DS:DX holds CX bytes (none needed when CX is 0)
    HOST_BUFFER_SI = 0x08,   // DS:SI is a buffer
    HOST_BUFFER_DI = 0x10,   // ES:DI is a buffer
    HOST_DTA = 0x20,         // the transfer address is used
    // The call only sets or reports what the host DOS keeps itself: it takes
    // no time and looks at nothing, so a look that the last call made still
    // counts across it as it would have within that call.
    HOST_BOOKKEEPING = 0x40,
};

const int16_t HOST_ANY_AL = -1;

struct HostService {
    uint8_t ah;
    int16_t al;   // the one subfunction served, or HOST_ANY_AL
    uint8_t needs;
    void (*serve)(DosRegs* r);
};

void host_svc_invalid(DosRegs* r)
{
    host_svc_fail(r, DOS_ERR_INVALID_FUNCTION);
}

void host_svc_find_first_here(DosRegs* r)
{
    host_svc_find_first(r, g_machine.dta);
}

void host_svc_find_next_here(DosRegs* r)
{
    host_svc_find_next(r, g_machine.dta);
}

const HostService host_services[] = {
    {DOS_CONSOLE_IO, HOST_ANY_AL, 0, host_svc_console_input},
    {DOS_CONSOLE_INPUT, HOST_ANY_AL, 0, host_svc_console_input},
    {DOS_SELECT_DRIVE, HOST_ANY_AL, 0, host_svc_select_drive},
    {DOS_FCB_CLOSE, HOST_ANY_AL, 0, host_svc_fcb},
    {DOS_FCB_DELETE, HOST_ANY_AL, 0, host_svc_fcb},
    {DOS_FCB_CREATE, HOST_ANY_AL, 0, host_svc_fcb},
    {DOS_CURRENT_DRIVE, HOST_ANY_AL, HOST_BOOKKEEPING, host_svc_current_drive},
    {DOS_SET_DTA, HOST_ANY_AL, HOST_BOOKKEEPING, host_svc_set_dta},
    {DOS_SET_VERIFY, HOST_ANY_AL, HOST_BOOKKEEPING, host_svc_set_verify},
    {DOS_GET_DTA, HOST_ANY_AL, HOST_BOOKKEEPING, host_svc_get_dta},
    {DOS_VERSION, HOST_ANY_AL, HOST_BOOKKEEPING, host_svc_version},
    {DOS_TRUE_VERSION, DOS_TRUE_VERSION_GET, HOST_BOOKKEEPING, host_svc_true_version},
    // Any other subfunction of 33h is none the host DOS has, but looks at
    // nothing either, so it keeps books as 3306h does.
    {DOS_TRUE_VERSION, HOST_ANY_AL, HOST_BOOKKEEPING, host_svc_invalid},
    {DOS_FREE_SPACE, HOST_ANY_AL, 0, host_svc_free_space},
    {DOS_MAKE_DIR, HOST_ANY_AL, HOST_NAME_DX, host_svc_make_dir},
    {DOS_REMOVE_DIR, HOST_ANY_AL, HOST_NAME_DX, host_svc_remove_dir},
    {DOS_CHANGE_DIR, HOST_ANY_AL, HOST_NAME_DX, host_svc_change_dir},
    {DOS_CLOSE, HOST_ANY_AL, 0, host_svc_close},
    {DOS_READ, HOST_ANY_AL, HOST_BUFFER_DX, host_svc_read},
    {DOS_WRITE, HOST_ANY_AL, HOST_BUFFER_DX, host_svc_write},
    {DOS_DELETE, HOST_ANY_AL, HOST_NAME_DX, host_svc_delete},
    {DOS_ATTRIBUTES, HOST_ANY_AL, HOST_NAME_DX, host_svc_attributes},
    {DOS_IOCTL, DOS_IOCTL_DEVICE_INFO, 0, host_svc_device_info},
    {DOS_IOCTL, DOS_IOCTL_REMOVABLE, 0, host_svc_removable},
    {DOS_CURRENT_DIR, HOST_ANY_AL, HOST_BUFFER_SI, host_svc_current_dir},
    {DOS_FIND_FIRST, HOST_ANY_AL, HOST_NAME_DX | HOST_DTA, host_svc_find_first_here},
    {DOS_FIND_NEXT, HOST_ANY_AL, HOST_DTA, host_svc_find_next_here},
    {DOS_GET_VERIFY, HOST_ANY_AL, HOST_BOOKKEEPING, host_svc_get_verify},
    {DOS_FILE_TIME, HOST_ANY_AL, 0, host_svc_file_time},
    {DOS_TRUENAME, HOST_ANY_AL, HOST_NAME_SI | HOST_BUFFER_DI, host_svc_truename},
    {DOS_GET_PSP, HOST_ANY_AL, HOST_BOOKKEEPING, host_svc_get_psp},
    {DOS_DBCS_TABLE, DOS_DBCS_TABLE_GET, 0, host_svc_dbcs},
    {DOS_COUNTRY_INFO, DOS_COUNTRY_EXTENDED, HOST_BUFFER_DI, host_svc_country},
    {DOS_OPEN_EXT, DOS_OPEN_EXT_OPEN, HOST_NAME_SI, host_svc_open_ext},
};

const HostService* host_service_for(uint8_t ah, uint8_t al)
{
    for (const HostService& s : host_services)
        if (s.ah == ah && (s.al == HOST_ANY_AL || s.al == al))
            return &s;
    return nullptr;
}

// The DOS error of the first pointer the service needs that is null; 0
// when every one is there.
uint16_t host_null_pointer_error(const DosRegs* r, uint8_t needs)
{
    if (((needs & HOST_NAME_DX) && !r->ds_dx) || ((needs & HOST_NAME_SI) && !r->ds_si))
        return DOS_ERR_PATH_NOT_FOUND;
    if (((needs & HOST_BUFFER_DX) && r->cx != 0 && !r->ds_dx) || ((needs & HOST_BUFFER_SI) && !r->ds_si) ||
        ((needs & HOST_BUFFER_DI) && !r->es_di) || ((needs & HOST_DTA) && !g_machine.dta))
        return DOS_ERR_INVALID_MEMORY;
    return 0;
}

void host_int21_dispatch(DosRegs* r)
{
    uint8_t ah = (uint8_t)(r->ax >> 8);
    r->zero = 0;
    const HostService* s = host_service_for(ah, (uint8_t)r->ax);
    uint8_t needs = s ? s->needs : 0;
    if (uint16_t error = host_null_pointer_error(r, needs)) {
        host_svc_fail(r, error);
        return;
    }
    host_files_settle(ah, r->bx);
    if (!(needs & HOST_BOOKKEEPING))
        host_paths_new_call();
    (s ? s->serve : host_svc_invalid)(r);
}

}   // namespace

// A break that came before the call, or during it, ends the program here.
void plat_int21(DosRegs* r)
{
    host_break_check();
    host_int21_dispatch(r);
    host_break_check();
}
