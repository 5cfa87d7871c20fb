#pragma once

// What a project's view state keeps of a chart window: its normal place, how it is shown and its
// splitter heights.
#include "workspace/ViewStateBlock.h"

class CTavoFrame;

// An empty state for no frame.
ViewStateWindow FrameViewState(CTavoFrame* frame);
