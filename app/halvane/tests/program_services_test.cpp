// What the measurement passes and the combo boxes read of the running program once its
// services are installed, and that removing them brings back the defaults.
#include "AppTestSupport.h"

#include "halvane/ProgramServices.h"
#include "measure/MeasureServices.h"
#include "mfc/Profile.h"
#include "workspace/ComboLists.h"

namespace {

using namespace app_test;

class ProgramServicesTest : public AppFixture
{
protected:
    ~ProgramServicesTest() override { RemoveProgramServices(); }
};

TEST_F(ProgramServicesTest, MeasurementsAndSignalListsReadTheProgramsSettings)
{
    CVeskelApp& app = MakeApp();
    ApplicationProfile profile(kRegistryKey, "Halvane V1");
    ASSERT_TRUE(profile.WriteProfileInt("Application", "MoreMeasureSignals", 1));
    ASSERT_TRUE(profile.WriteProfileInt("Application", "MeasureLen", 16384));
    EXPECT_FALSE(MoreMeasureSignals());

    InstallProgramServices(app, profile);
    EXPECT_TRUE(MoreMeasureSignals());
    const struct
    {
        int setting;
        int length;
    } lengths[] = {{16384, 16384}, {1000, 8192}, {200000, 131072}};
    for (const auto& c : lengths) {
        SCOPED_TRACE(c.setting);
        app.Settings().m_nMeasureLen = c.setting;
        EXPECT_EQ(GetMeasureServices()->GetMeasureLen(), c.length);
    }
    EXPECT_EQ(GetMeasureServices()->GetLogFolder(), app.GetLogFolder());

    RemoveProgramServices();
    EXPECT_FALSE(MoreMeasureSignals());
    EXPECT_EQ(GetMeasureServices()->GetMeasureLen(), 8192);
}

} // namespace
