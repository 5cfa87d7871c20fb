/*
 * Keeps one process-wide frame factory pointer, null until set, and never deletes the object
 * behind it.
 */
#include "device/BoxCfgWindow.h"

namespace {

IBoxCfgFrameFactory*& Factory()
{
    static IBoxCfgFrameFactory* factory = nullptr;
    return factory;
}

} // namespace

void SetBoxCfgFrameFactory(IBoxCfgFrameFactory* factory)
{
    Factory() = factory;
}

IBoxCfgFrameFactory* GetBoxCfgFrameFactory()
{
    return Factory();
}
