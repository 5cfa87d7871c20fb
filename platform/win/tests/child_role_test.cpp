// The roles that tests start in child processes (see ChildProcess.h).
#include "ChildProcess.h"

#include "win/Registry.h"
#include "win/Sync.h"

#include <gtest/gtest.h>

namespace {

// Writes `count` DWORD values named <prefix>0 ... to Software\Tavo\Shared\Race, then answers
// "done" or "failed".
void WriteRegistryValues(const std::string& argument)
{
    const auto colon = argument.find(':');
    const std::string prefix = argument.substr(0, colon);
    const int count = std::stoi(argument.substr(colon + 1));
    HearParent(); // start together with the other writer
    CRegKey key;
    bool ok = key.Create(HKEY_CURRENT_USER, "Software\\Tavo\\Shared\\Race") == ERROR_SUCCESS;
    for (int i = 0; ok && i < count; ++i)
        ok = key.SetDWORDValue(prefix + std::to_string(i), static_cast<DWORD>(i)) == ERROR_SUCCESS;
    TellParent(ok ? "done" : "failed");
}

// Takes the named mutex, says "locked" (or "failed"), then on "release" lets it go and says
// "released"; the parent may kill it instead.
void HoldMutex(const std::string& name)
{
    CMutex mutex(FALSE, name.c_str());
    const DWORD result = mutex.Wait(10000);
    TellParent(result == WAIT_OBJECT_0 ? "locked" : "failed");
    if (HearParent() == "release") {
        TellParent(mutex.Unlock() ? "released" : "failed");
        HearParent();
    }
}

TEST(ChildRoleTest, Run)
{
    const std::string role = ChildRole();
    if (role.empty())
        GTEST_SKIP() << "only run as a child process";
    if (role == "registry-writer")
        WriteRegistryValues(ChildArgument());
    else if (role == "mutex-holder")
        HoldMutex(ChildArgument());
    else
        TellParent("unknown role");
}

} // namespace
