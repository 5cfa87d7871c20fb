#pragma once

#include "link/BoxInfo.h"

// A device description with a filter flash of `units` x 16384 words and compression format
// `format`.
inline CBoxInfo DeviceWithFlash(int format, unsigned units = 2)
{
    return CBoxInfo(0, units << 20, format);
}
