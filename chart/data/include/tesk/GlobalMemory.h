#pragma once

// The movable memory blocks are the platform's; this name is kept for the chart's users.
#include "win/GlobalMemory.h"
