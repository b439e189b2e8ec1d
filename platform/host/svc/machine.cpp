// The services that only report or set the machine's state: version,
// country, lead bytes, the transfer address, the verify flag and the
// program's prefix.
#include <string.h>

#include "host_common.h"
#include "host_machine.h"
#include "host_memory.h"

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
    r->bx = (uint16_t)((g_machine.version_minor << 8) | g_machine.version_major);
    r->dx = 0;
    r->carry = 0;
}

// 6501h: the extended country information, record ID 1.
void host_svc_country(DosRegs* r)
{
    const DosCountryRecord* c = g_machine.country;
    if (!c) {
        host_svc_fail(r, DOS_ERR_INVALID_FUNCTION);
        return;
    }
    if (r->dx != COUNTRY_CURRENT && r->dx != c->country) {
        host_svc_fail(r, DOS_ERR_FILE_NOT_FOUND);   // no other country is loaded
        return;
    }
    if (r->cx < COUNTRY_HEADER_SIZE + 2) {   // at least the country code
        host_svc_fail(r, DOS_ERR_INVALID_FUNCTION);
        return;
    }
    uint16_t count = r->cx < sizeof *c ? r->cx : (uint16_t)sizeof *c;
    memcpy(r->es_di, c, count);
    r->cx = count;
    r->carry = 0;
}

void host_svc_dbcs(DosRegs* r)
{
    r->ds = HOST_DBCS_TABLE_SEGMENT;
    r->si = 0;
    host_set_al(r, 0);
    r->carry = 0;
}

void host_svc_set_dta(DosRegs* r)
{
    g_machine.dta = r->ds_dx;
    host_svc_ok(r);
}

void host_svc_get_dta(DosRegs* r)
{
    r->es_bx = g_machine.dta;
    host_svc_ok(r);
}

void host_svc_set_verify(DosRegs* r)
{
    g_machine.verify = (uint8_t)r->ax ? 1 : 0;
    host_svc_ok(r);
}

void host_svc_get_verify(DosRegs* r)
{
    host_set_al(r, g_machine.verify);
    host_svc_ok(r);
}

void host_svc_get_psp(DosRegs* r)
{
    r->bx = HOST_PROGRAM_PSP_SEGMENT;
    host_svc_ok(r);
}

// File control blocks serve only volume labels here, and the host DOS has
// none: every such call fails the FCB way, without carry.
void host_svc_fcb(DosRegs* r)
{
    host_set_al(r, FCB_FAILED);
    r->carry = 0;
}
