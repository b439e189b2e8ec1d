// INT 21h of the host DOS: the dispatch on AH (and AL), and the services that
// only report machine state: version, country, lead bytes, prefix, transfer
// address and verify flag.
//
// Every service leaves carry clear on success; on failure carry is set and AX
// holds the DOS error code. A service the host DOS does not know fails with 1
// (invalid function). A null pointer where a service would read a name fails
// with 3 (path not found), one where it would use a buffer with 9 (invalid
// memory block address): DOS would read or write the interrupt table at
// 0000:0000, which here is no memory at all.
#include <string.h>

#include "host_attributes.h"
#include "host_breaks.h"
#include "host_common.h"
#include "host_console.h"
#include "host_drives.h"
#include "host_files.h"
#include "host_find.h"
#include "host_machine.h"
#include "host_memory.h"
#include "host_paths.h"

HostMachine g_machine;

// 30h, and 30DBh: the extended query, answered with the signature and the
// version word when SI carries the signature.
void host_svc_version(DosRegs* r)
{
    uint8_t al = (uint8_t)r->ax;
    r->carry = 0;
    if (al == DOS_VERSION_EXTENDED && r->si == VERSION_QUERY_SIGNATURE) {
        r->cx = VERSION_QUERY_SIGNATURE;
        r->dx = (uint16_t)((g_machine.version_major << 8) | g_machine.version_minor);
        return;
    }
    r->ax = (uint16_t)((g_machine.version_minor << 8) | g_machine.version_major);
    r->bx = VERSION_OEM_SHIFTED;
    r->cx = 0;
}

void host_svc_true_version(DosRegs* r)
{
    if ((uint8_t)r->ax != DOS_TRUE_VERSION_GET) {
        host_svc_fail(r, DOS_ERR_INVALID_FUNCTION);
        return;
    }
    r->bx = (uint16_t)((g_machine.version_minor << 8) | g_machine.version_major);
    r->dx = 0;
    r->carry = 0;
}

// 6501h: the extended country information, record ID 1.
void host_svc_country(DosRegs* r)
{
    if ((uint8_t)r->ax != DOS_COUNTRY_EXTENDED) {
        host_svc_fail(r, DOS_ERR_INVALID_FUNCTION);
        return;
    }
    const HostCountry* c = g_machine.country;
    if (!c) {
        host_svc_fail(r, DOS_ERR_INVALID_FUNCTION);
        return;
    }
    if (r->dx != COUNTRY_CURRENT && r->dx != c->code) {
        host_svc_fail(r, DOS_ERR_FILE_NOT_FOUND);   // no other country is loaded
        return;
    }
    if (r->cx < COUNTRY_HEADER_SIZE + 2) {   // at least the country code
        host_svc_fail(r, DOS_ERR_INVALID_FUNCTION);
        return;
    }
    DosCountryRecord record;
    memset(&record, 0, sizeof record);
    record.id = COUNTRY_RECORD_ID;
    record.size = sizeof record - COUNTRY_HEADER_SIZE;
    record.country = c->code;
    record.code_page = c->code_page;
    record.date_format = c->date_format;
    memcpy(record.currency, c->currency, strnlen(c->currency, 4));
    record.thousands_sep[0] = c->thousands;
    record.decimal_sep[0] = c->decimal;
    record.date_sep[0] = c->date_sep;
    record.time_sep[0] = c->time_sep;
    record.currency_format = c->currency_format;
    record.currency_digits = c->digits;
    record.time_format = c->time_format;
    record.list_sep[0] = c->list_sep;
    uint16_t count = r->cx < sizeof record ? r->cx : (uint16_t)sizeof record;
    memcpy(r->es_di, &record, count);
    r->cx = count;
    r->carry = 0;
}

void host_svc_dbcs(DosRegs* r)
{
    if ((uint8_t)r->ax != DOS_DBCS_TABLE_GET) {
        host_svc_fail(r, DOS_ERR_INVALID_FUNCTION);
        return;
    }
    r->ds = HOST_DBCS_TABLE_SEGMENT;
    r->si = 0;
    host_set_al(r, 0);
    r->carry = 0;
}

namespace {

// Whether every pointer the service would use is there; a null one fails
// the call with the error DOS would come to.
int host_pointers_given(const DosRegs* r, uint8_t ah, uint8_t al, uint16_t* error)
{
    uint16_t err = 0;
    switch (ah) {
    case DOS_MAKE_DIR:
    case DOS_REMOVE_DIR:
    case DOS_CHANGE_DIR:
    case DOS_DELETE:
    case DOS_ATTRIBUTES:
        if (!r->ds_dx)
            err = DOS_ERR_PATH_NOT_FOUND;
        break;
    case DOS_FIND_FIRST:
        if (!r->ds_dx)
            err = DOS_ERR_PATH_NOT_FOUND;
        else if (!g_machine.dta)
            err = DOS_ERR_INVALID_MEMORY;
        break;
    case DOS_FIND_NEXT:
        if (!g_machine.dta)
            err = DOS_ERR_INVALID_MEMORY;
        break;
    case DOS_READ:
    case DOS_WRITE:
        if (r->cx != 0 && !r->ds_dx)
            err = DOS_ERR_INVALID_MEMORY;
        break;
    case DOS_CURRENT_DIR:
        if (!r->ds_si)
            err = DOS_ERR_INVALID_MEMORY;
        break;
    case DOS_TRUENAME:
        if (!r->ds_si)
            err = DOS_ERR_PATH_NOT_FOUND;
        else if (!r->es_di)
            err = DOS_ERR_INVALID_MEMORY;
        break;
    case DOS_COUNTRY_INFO:
        if (al == DOS_COUNTRY_EXTENDED && !r->es_di)
            err = DOS_ERR_INVALID_MEMORY;
        break;
    case DOS_OPEN_EXT:
        if (al == DOS_OPEN_EXT_OPEN && !r->ds_si)
            err = DOS_ERR_PATH_NOT_FOUND;
        break;
    default:
        break;
    }
    if (!err)
        return 1;
    *error = err;
    return 0;
}

// The services that only set or report what the host DOS keeps itself:
// they take no time and look at nothing, so a look that a call just made
// still counts across them as it would have within that call.
int host_service_is_bookkeeping(uint8_t ah)
{
    switch (ah) {
    case DOS_SET_DTA:
    case DOS_GET_DTA:
    case DOS_SET_VERIFY:
    case DOS_GET_VERIFY:
    case DOS_CURRENT_DRIVE:
    case DOS_VERSION:
    case DOS_TRUE_VERSION:
    case DOS_GET_PSP:
        return 1;
    default:
        return 0;
    }
}

}   // namespace

static void host_int21_dispatch(DosRegs* r)
{
    uint8_t ah = (uint8_t)(r->ax >> 8);
    uint8_t al = (uint8_t)r->ax;
    r->zero = 0;
    uint16_t null_error;
    if (!host_pointers_given(r, ah, al, &null_error)) {
        host_svc_fail(r, null_error);
        return;
    }
    host_files_settle(ah, r->bx);
    if (!host_service_is_bookkeeping(ah))
        host_paths_new_call();
    switch (ah) {
    case DOS_CONSOLE_IO:
    case DOS_CONSOLE_INPUT:
        host_svc_console_input(r);
        return;
    case DOS_SELECT_DRIVE:
        host_svc_select_drive(r);
        return;
    case DOS_FCB_CLOSE:
    case DOS_FCB_DELETE:
    case DOS_FCB_CREATE:
        // File control blocks serve only volume labels here, and the host
        // DOS has none: every such call fails the FCB way, without carry.
        host_set_al(r, FCB_FAILED);
        r->carry = 0;
        return;
    case DOS_CURRENT_DRIVE:
        host_svc_current_drive(r);
        return;
    case DOS_SET_DTA:
        g_machine.dta = r->ds_dx;
        host_svc_ok(r);
        return;
    case DOS_SET_VERIFY:
        g_machine.verify = al ? 1 : 0;
        host_svc_ok(r);
        return;
    case DOS_GET_DTA:
        r->es_bx = g_machine.dta;
        host_svc_ok(r);
        return;
    case DOS_VERSION:
        host_svc_version(r);
        return;
    case DOS_TRUE_VERSION:
        host_svc_true_version(r);
        return;
    case DOS_FREE_SPACE:
        host_svc_free_space(r);
        return;
    case DOS_MAKE_DIR:
        host_svc_make_dir(r);
        return;
    case DOS_REMOVE_DIR:
        host_svc_remove_dir(r);
        return;
    case DOS_CHANGE_DIR:
        host_svc_change_dir(r);
        return;
    case DOS_CLOSE:
        host_svc_close(r);
        return;
    case DOS_READ:
        host_svc_read(r);
        return;
    case DOS_WRITE:
        host_svc_write(r);
        return;
    case DOS_DELETE:
        host_svc_delete(r);
        return;
    case DOS_ATTRIBUTES:
        host_svc_attributes(r);
        return;
    case DOS_IOCTL:
        if (al == DOS_IOCTL_REMOVABLE)
            host_svc_removable(r);
        else
            host_svc_device_info(r);
        return;
    case DOS_CURRENT_DIR:
        host_svc_current_dir(r);
        return;
    case DOS_FIND_FIRST:
        host_svc_find_first(r, g_machine.dta);
        return;
    case DOS_FIND_NEXT:
        host_svc_find_next(r, g_machine.dta);
        return;
    case DOS_GET_VERIFY:
        host_set_al(r, g_machine.verify);
        host_svc_ok(r);
        return;
    case DOS_FILE_TIME:
        host_svc_file_time(r);
        return;
    case DOS_TRUENAME:
        host_svc_truename(r);
        return;
    case DOS_GET_PSP:
        r->bx = HOST_PROGRAM_PSP_SEGMENT;
        host_svc_ok(r);
        return;
    case DOS_DBCS_TABLE:
        host_svc_dbcs(r);
        return;
    case DOS_COUNTRY_INFO:
        host_svc_country(r);
        return;
    case DOS_OPEN_EXT:
        if (al == DOS_OPEN_EXT_OPEN)
            host_svc_open_ext(r);
        else
            host_svc_fail(r, DOS_ERR_INVALID_FUNCTION);
        return;
    default:
        host_svc_fail(r, DOS_ERR_INVALID_FUNCTION);
        return;
    }
}

// A break that came before the call, or during it, ends the program here.
void plat_int21(DosRegs* r)
{
    host_break_check();
    host_int21_dispatch(r);
    host_break_check();
}
