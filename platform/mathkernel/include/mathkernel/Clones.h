#pragma once

// SORVAN_AVX2_CLONES before a function builds it twice, for AVX2 and for the baseline, the
// loader choosing by processor. Without fused multiply-adds both builds compute the same values;
// only the width of the vector registers differs.
//
// ThreadSanitizer is set up after the dynamic loader has run the clones' resolver, which then
// crashes; a TSan build keeps the baseline build only.
#if defined(__SANITIZE_THREAD__)
#define SORVAN_NO_CLONES 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SORVAN_NO_CLONES 1
#endif
#endif
#if defined(SORVAN_NO_CLONES) || !defined(__x86_64__)
#define SORVAN_AVX2_CLONES
#else
#define SORVAN_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#endif
