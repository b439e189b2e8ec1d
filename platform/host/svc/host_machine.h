// The machine the host DOS reports: its version, its country, the transfer
// address and the verify flag, and the argument vector the program gets.
#ifndef PLATFORM_HOST_HOST_MACHINE_H
#define PLATFORM_HOST_HOST_MACHINE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "dos_records.h"
#include "seam.h"

// A start puts it back, then reads DOS_VERSION and DOS_COUNTRY into it.
struct HostMachine {
    void* dta = nullptr;
    uint8_t verify = 0;
    uint8_t version_major = 7;
    uint8_t version_minor = 10;
    const DosCountryRecord* country = nullptr;   // null: no extended country information
    std::vector<std::string> argv_text;
    std::vector<char*> argv;   // into argv_text, and a null
};

extern HostMachine g_machine;

// The services that only report or set machine state: version (30h),
// true version (3306h), country (6501h), lead bytes (6300h), the transfer
// address (1Ah, 2Fh), the verify flag (2Eh, 54h), the prefix (62h), and the
// file control blocks (10h, 13h, 16h).
void host_svc_version(DosRegs* r);
void host_svc_true_version(DosRegs* r);
void host_svc_country(DosRegs* r);
void host_svc_dbcs(DosRegs* r);
void host_svc_set_dta(DosRegs* r);
void host_svc_get_dta(DosRegs* r);
void host_svc_set_verify(DosRegs* r);
void host_svc_get_verify(DosRegs* r);
void host_svc_get_psp(DosRegs* r);
void host_svc_fcb(DosRegs* r);

#endif
