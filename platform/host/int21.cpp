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

#include "host_internal.h"

namespace {

// 30h, and 30DBh: the extended query, answered with the signature and the
// version word when SI carries the signature.
void svc_version(DosRegs* r)
{
    uint8_t al = (uint8_t)r->ax;
    r->carry = 0;
    if (al == 0xDB && r->si == VERSION_QUERY_SIGNATURE) {
        r->cx = VERSION_QUERY_SIGNATURE;
        r->dx = (uint16_t)((g_host.version_major << 8) | g_host.version_minor);
        return;
    }
    r->ax = (uint16_t)((g_host.version_minor << 8) | g_host.version_major);
    r->bx = 0xFF00;   // OEM FFh, no serial number
    r->cx = 0;
}

void svc_true_version(DosRegs* r)
{
    if ((uint8_t)r->ax != 0x06) {
        svc_fail(r, DOS_ERR_INVALID_FUNCTION);
        return;
    }
    r->bx = (uint16_t)((g_host.version_minor << 8) | g_host.version_major);
    r->dx = 0;
    r->carry = 0;
}

// 6501h: the extended country information, record ID 1.
void svc_country(DosRegs* r)
{
    if ((uint8_t)r->ax != 0x01) {
        svc_fail(r, DOS_ERR_INVALID_FUNCTION);
        return;
    }
    const HostCountry* c = g_host.country;
    if (!c) {
        svc_fail(r, DOS_ERR_INVALID_FUNCTION);
        return;
    }
    if (r->dx != 0xFFFF && r->dx != c->code) {
        svc_fail(r, DOS_ERR_FILE_NOT_FOUND);   // no other country is loaded
        return;
    }
    if (r->cx < 5) {
        svc_fail(r, DOS_ERR_INVALID_FUNCTION);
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

void svc_dbcs(DosRegs* r)
{
    if ((uint8_t)r->ax != 0x00) {
        svc_fail(r, DOS_ERR_INVALID_FUNCTION);
        return;
    }
    r->ds = DBCS_TABLE_SEGMENT;
    r->si = 0;
    r->ax &= 0xFF00;
    r->carry = 0;
}

// The error for a null pointer the service would use, or 0.
uint16_t null_pointer_error(const DosRegs* r, uint8_t ah, uint8_t al)
{
    switch (ah) {
    case 0x39:
    case 0x3A:
    case 0x3B:
    case 0x41:
    case 0x43:
        return r->ds_dx ? 0 : DOS_ERR_PATH_NOT_FOUND;
    case 0x4E:
        if (!r->ds_dx)
            return DOS_ERR_PATH_NOT_FOUND;
        return g_host.dta ? 0 : DOS_ERR_INVALID_MEMORY;
    case 0x4F:
        return g_host.dta ? 0 : DOS_ERR_INVALID_MEMORY;
    case 0x3F:
    case 0x40:
        return r->cx != 0 && !r->ds_dx ? DOS_ERR_INVALID_MEMORY : 0;
    case 0x47:
        return r->ds_si ? 0 : DOS_ERR_INVALID_MEMORY;
    case 0x60:
        if (!r->ds_si)
            return DOS_ERR_PATH_NOT_FOUND;
        return r->es_di ? 0 : DOS_ERR_INVALID_MEMORY;
    case 0x65:
        return al == 0x01 && !r->es_di ? DOS_ERR_INVALID_MEMORY : 0;
    case 0x6C:
        return al == 0x00 && !r->ds_si ? DOS_ERR_PATH_NOT_FOUND : 0;
    default:
        return 0;
    }
}

}  // namespace

void svc_fail(DosRegs* r, uint16_t error)
{
    r->ax = error;
    r->carry = 1;
}

void svc_ok(DosRegs* r)
{
    r->carry = 0;
}

// The handler a break is handed to; the signals themselves are still taken
// where the console restores the terminal.
static BreakHandler g_break_handler;

void plat_set_break_handler(BreakHandler handler)
{
    g_break_handler = handler;
}

void plat_int21(DosRegs* r)
{
    uint8_t ah = (uint8_t)(r->ax >> 8);
    uint8_t al = (uint8_t)r->ax;
    r->zero = 0;
    uint16_t null_error = null_pointer_error(r, ah, al);
    if (null_error) {
        svc_fail(r, null_error);
        return;
    }
    switch (ah) {
    case 0x06:
    case 0x07:
        svc_console_input(r);
        return;
    case 0x0E:
        svc_select_drive(r);
        return;
    case 0x10:
    case 0x13:
    case 0x16:
        // File control blocks serve only volume labels here, and the host
        // DOS has none: every such call fails the FCB way, without carry.
        r->ax = (uint16_t)((r->ax & 0xFF00) | 0xFF);
        r->carry = 0;
        return;
    case 0x19:
        svc_current_drive(r);
        return;
    case 0x1A:
        g_host.dta = r->ds_dx;
        svc_ok(r);
        return;
    case 0x2E:
        g_host.verify = al ? 1 : 0;
        svc_ok(r);
        return;
    case 0x2F:
        r->es_bx = g_host.dta;
        svc_ok(r);
        return;
    case 0x30:
        svc_version(r);
        return;
    case 0x33:
        svc_true_version(r);
        return;
    case 0x36:
        svc_free_space(r);
        return;
    case 0x39:
        svc_make_dir(r);
        return;
    case 0x3A:
        svc_remove_dir(r);
        return;
    case 0x3B:
        svc_change_dir(r);
        return;
    case 0x3E:
        svc_close(r);
        return;
    case 0x3F:
        svc_read(r);
        return;
    case 0x40:
        svc_write(r);
        return;
    case 0x41:
        svc_delete(r);
        return;
    case 0x43:
        svc_attributes(r);
        return;
    case 0x44:
        if (al == 0x08)
            svc_removable(r);
        else
            svc_device_info(r);
        return;
    case 0x47:
        svc_current_dir(r);
        return;
    case 0x4E:
        svc_find_first(r);
        return;
    case 0x4F:
        svc_find_next(r);
        return;
    case 0x54:
        r->ax = (uint16_t)((r->ax & 0xFF00) | g_host.verify);
        svc_ok(r);
        return;
    case 0x57:
        svc_file_time(r);
        return;
    case 0x60:
        svc_truename(r);
        return;
    case 0x62:
        r->bx = PROGRAM_PSP_SEGMENT;
        svc_ok(r);
        return;
    case 0x63:
        svc_dbcs(r);
        return;
    case 0x65:
        svc_country(r);
        return;
    case 0x6C:
        if (al == 0x00)
            svc_open_ext(r);
        else
            svc_fail(r, DOS_ERR_INVALID_FUNCTION);
        return;
    default:
        svc_fail(r, DOS_ERR_INVALID_FUNCTION);
        return;
    }
}
