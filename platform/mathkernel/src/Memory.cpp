// Freed memory of the sizes the numeric layers work with stays with the process. By default
// glibc serves large blocks with fresh mappings, or trims the heap once enough is free, by
// thresholds that move with what the process happened to allocate before; each fresh page
// then costs a fault and a zero-fill on every call that allocates a large array. Fixed
// thresholds keep arrays below 32 MiB on the heap and up to 256 MiB of it free for reuse.
#include <malloc.h>

namespace {

[[maybe_unused]] const bool kThresholdsSet = [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    return true;
}();

} // namespace
