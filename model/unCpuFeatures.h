#pragma once

// Whether the AVX2 loops may run: they are built on x86-64 with GCC or Clang and
// chosen at run time, since the program must still start on older processors.

#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#define VOCORA_AVX2 1

inline bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif
