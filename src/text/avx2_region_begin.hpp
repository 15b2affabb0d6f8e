// Opens the region of a *_avx2.cpp file whose functions are compiled for
// AVX2; avx2_region_end.hpp closes it. Every header that the code inside
// needs, apart from the templates it instantiates for Avx2Bytes, is included
// before this one, so that nothing the file shares with the rest of the
// library is compiled for AVX2 (its compiled copies could be the ones the
// linker keeps, and run where the processor has no AVX2).
// No include guard: each *_avx2.cpp file opens its region once.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
