// Closes the region that avx2_region_begin.hpp opened.
// No include guard: each *_avx2.cpp file closes its region once.
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
