// dos-attrib [PATH...]
//
// For each host path, the DOS attribute byte the host DOS stores for it, as
// a run of it reads the byte (the archive bit shown again on a file changed
// since it was cleared), in two hexadecimal digits, or "-" when nothing
// readable is stored; one line a path, in order. Without arguments the
// paths come from standard input, each ended by a NUL byte, so that a tree
// of any size takes one run. Nothing is changed.
//
// tools/dosbox/fat-image.py reads a tree's attributes through it, so that a
// FAT image shows them as the host DOS does without a second reading of
// user.DOSATTRIB and its record to keep in step.
#include <stdint.h>
#include <stdio.h>

#include <string>

#include "host_attributes.h"

namespace {

void show(const char* path)
{
    uint8_t attributes;
    if (host_attr_stored_at(path, &attributes))
        printf("%02x\n", attributes);
    else
        printf("-\n");
}

}   // namespace

int main(int argc, char** argv)
{
    if (argc > 1) {
        for (int i = 1; i < argc; i++)
            show(argv[i]);
    } else {
        std::string path;
        int c;
        while ((c = getchar()) != EOF) {
            if (c) {
                path += (char)c;
            } else {
                show(path.c_str());
                path.clear();
            }
        }
        if (!path.empty())
            show(path.c_str());
    }
    return fflush(stdout) == 0 && !ferror(stdout) && !ferror(stdin) ? 0 : 1;
}
