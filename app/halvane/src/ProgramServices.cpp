/*
 * Makes the application's measuring length, log folder and link available through
 * IMeasureServices. InstallProgramServices sets the profiles first and the services last, and
 * RemoveProgramServices clears them in the reverse order.
 */
#include "halvane/ProgramServices.h"

#include "halvane/VeskelApp.h"
#include "measure/MeasureServices.h"
#include "workspace/ComboLists.h"

#include <algorithm>

namespace {

constexpr int kShortestMeasureLen = 8192;
constexpr int kLongestMeasureLen = 131072;

class CProgramMeasureServices final : public IMeasureServices
{
public:
    // Keeps a reference, so the application has to outlive this object and whoever shares it.
    explicit CProgramMeasureServices(CVeskelApp& app) : m_app(app) {}

    int GetMeasureLen() const override
    {
        // A stored 4096 gives 8192 and 200000 gives 131072; the setting itself isn't changed.
        return std::clamp(m_app.Settings().m_nMeasureLen, kShortestMeasureLen, kLongestMeasureLen);
    }
    std::string GetLogFolder() const override { return m_app.GetLogFolder(); }
    CLink* GetLink() const override { return m_app.Link().GetLink().get(); }

private:
    CVeskelApp& m_app;
};

} // namespace

std::shared_ptr<IMeasureServices> MakeProgramMeasureServices(CVeskelApp& app)
{
    return std::make_shared<CProgramMeasureServices>(app);
}

void InstallProgramServices(CVeskelApp& app, const ApplicationProfile& profile)
{
    SetWorkspaceProfile(&profile);
    SetMeasureProfile(&profile);
    SetMeasureServices(MakeProgramMeasureServices(app));
}

void RemoveProgramServices()
{
    SetMeasureServices(nullptr);
    SetMeasureProfile(nullptr);
    SetWorkspaceProfile(nullptr);
}
