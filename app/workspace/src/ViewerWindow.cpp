/*
 * Keeps one process-wide pointer to the viewer frame factory, null until set and never deleted
 * here.
 */
#include "workspace/ViewerWindow.h"

namespace {

IViewerFrameFactory*& Factory()
{
    static IViewerFrameFactory* factory = nullptr;
    return factory;
}

} // namespace

void SetViewerFrameFactory(IViewerFrameFactory* factory)
{
    Factory() = factory;
}

IViewerFrameFactory* GetViewerFrameFactory()
{
    return Factory();
}
