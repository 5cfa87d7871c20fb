/*
 * Supplies the measuring code with its settings, log folder and link, from an installed provider
 * or from a built-in default when none is installed. The provider and the profile copy share one
 * mutex, while the link is a separate atomic. Callers receive a shared pointer, so a provider
 * stays alive while in use even if another replaces it meanwhile. Log text goes to the folder that
 * the current provider names.
 */
#include "measure/MeasureServices.h"

#include "mfc/Profile.h"
#include "shell/DebugDump.h"
#include "win/Path.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>

namespace {

constexpr int kShortestMeasureLen = 8192;
constexpr int kLongestMeasureLen = 131072;

struct Defaults
{
    std::mutex lock;
    std::unique_ptr<ApplicationProfile> profile;
    std::atomic<CLink*> link{nullptr};
    std::shared_ptr<IMeasureServices> installed;
};

Defaults& Shared()
{
    static Defaults defaults;
    return defaults;
}

class DefaultMeasureServices final : public IMeasureServices
{
public:
    int GetMeasureLen() const override
    {
        Defaults& d = Shared();
        // The mutex is not recursive, so this must not be called while it is held;
        // GetMeasureServices has released it by the time it returns.
        std::lock_guard<std::mutex> lock(d.lock);
        const int value = d.profile ? static_cast<int>(d.profile->GetProfileInt(
                                          "Application", "MeasureLen", kShortestMeasureLen))
                                    : kShortestMeasureLen;
        // A stored 1000 comes back as 8192 and a stored 200000 as 131072.
        return std::clamp(value, kShortestMeasureLen, kLongestMeasureLen);
    }
    std::string GetLogFolder() const override { return ::GetLogFolder(); }
    CLink* GetLink() const override { return Shared().link.load(); }
};

} // namespace

void SetMeasureServices(std::shared_ptr<IMeasureServices> services)
{
    Defaults& d = Shared();
    std::lock_guard<std::mutex> lock(d.lock);
    d.installed = std::move(services);
}

std::shared_ptr<IMeasureServices> GetMeasureServices()
{
    Defaults& d = Shared();
    std::lock_guard<std::mutex> lock(d.lock);
    if (d.installed)
        return d.installed;
    return std::make_shared<DefaultMeasureServices>();
}

void SetMeasureProfile(const ApplicationProfile* profile)
{
    Defaults& d = Shared();
    std::lock_guard<std::mutex> lock(d.lock);
    d.profile = profile ? std::make_unique<ApplicationProfile>(*profile) : nullptr;
}

void SetMeasureLink(CLink* link) { Shared().link.store(link); }

CEvent& MeasureShutdownEvent()
{
    // Starts unsignalled and is manual-reset, so once set it stays set for all waiters.
    static CEvent event(FALSE, TRUE);
    return event;
}

void AppendMeasurementLog(const std::string& text)
{
    const std::string folder = GetMeasureServices()->GetLogFolder();
    if (folder.empty())
        return;
    const std::string path = PathAppend(folder, "Measurement.log");
    if (path.empty())
        return;
    // One writer at a time, so that lines of two passes never mix.
    static std::mutex writer;
    std::lock_guard<std::mutex> lock(writer);
    std::ofstream out(path, std::ios::app | std::ios::binary);
    if (out)
        out << text;
}
