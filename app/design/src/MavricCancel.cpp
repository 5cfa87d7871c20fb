#include "design/MavricCancel.h"

#include <numrt/Feval.h>

#include <dlfcn.h>

bool MavricDirectSetIfLoaded(double key, double value)
{
    // Only the copy the run time loaded from the module folder counts; never load one here.
    const std::string path = numrt::moduleFolder() + "/Mavric.so";
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!module)
        return false;
    using DirectSet = void (*)(double, double);
    const auto set = reinterpret_cast<DirectSet>(dlsym(module, "MavricDirectSet"));
    if (set)
        set(key, value);
    dlclose(module); // drops only the reference that NOLOAD took
    return set != nullptr;
}
