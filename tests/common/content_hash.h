// The one hash the tree dumps give a file's content by: 32-bit FNV-1a, short
// enough to read in a dump, and the same in every suite that compares them.
#ifndef TESTS_COMMON_CONTENT_HASH_H
#define TESTS_COMMON_CONTENT_HASH_H

#include <cstdint>
#include <string>

inline uint32_t content_hash(const std::string& bytes)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

#endif
