#pragma once

// What a project's view state keeps of a chart window: its normal place, how it is shown and its
// splitter heights.
#include "workspace/ViewStateBlock.h"

class CTavoFrame;
struct FrameGeometry;

// An empty state for no frame.
ViewStateWindow FrameViewState(CTavoFrame* frame);
// The kept place, maximised or minimised as kept; false where it is shown normally, which the
// caller does when it needs to.
bool RestoreFrameGeometry(CTavoFrame* frame, const FrameGeometry& geometry);
