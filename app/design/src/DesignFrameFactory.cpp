#include "design/DesignFrameFactory.h"

namespace {

IDesignFrameFactory*& Factory()
{
    static IDesignFrameFactory* factory = nullptr;
    return factory;
}

} // namespace

void SetDesignFrameFactory(IDesignFrameFactory* factory)
{
    Factory() = factory;
}

IDesignFrameFactory* GetDesignFrameFactory()
{
    return Factory();
}
