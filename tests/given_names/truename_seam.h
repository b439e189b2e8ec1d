// A DOS whose canonical-name service (60h) hands the name back as it was
// given, with its trailing dots, "." and "..", lower case and names longer
// than 8.3, or one whose 60h fails, so that only the texts are left; the
// host DOS answers every other call. A suite that includes this header once
// is linked with --wrap on plat_int21's linker name, which routes the
// programs' calls of the seam through the wrapper below.
#ifndef TESTS_GIVEN_NAMES_TRUENAME_SEAM_H
#define TESTS_GIVEN_NAMES_TRUENAME_SEAM_H

#include <string.h>

#include <string>

#include "dosapi.h"

enum class Truename { HOST, AS_GIVEN, FAILS };
inline Truename truename = Truename::HOST;

inline std::string shown(Truename mode)
{
    return mode == Truename::HOST ? "the host DOS's 60h" : mode == Truename::AS_GIVEN ? "60h as given" : "60h failing";
}

extern "C" void __real__Z10plat_int21P7DosRegs(DosRegs* regs);

extern "C" void __wrap__Z10plat_int21P7DosRegs(DosRegs* regs)
{
    if ((regs->ax >> 8) != DOS_TRUENAME || truename == Truename::HOST) {
        __real__Z10plat_int21P7DosRegs(regs);
        return;
    }
    if (truename == Truename::FAILS) {
        regs->ax = DOS_ERR_PATH_NOT_FOUND;
        regs->carry = 1;
        return;
    }
    strncpy((char*)regs->es_di, (const char*)regs->ds_si, 127);
    ((char*)regs->es_di)[127] = 0;
    regs->carry = 0;
}

#endif
