// The first pages of the speaker measurement wizard, driven without their windows: the tree of
// earlier measurements and the configuration sub-document the project page keeps.
#include "measure/SpkrMeasureWizOldNewModel.h"
#include "measure/SpkrMeasureWizPrjModel.h"

#include "SpeakerTestSupport.h"

#include "pelmo/TypeLibEnums.h"
#include "pelmo/classes/BoxCfgInterfaces.h"
#include "pelmo/classes/CorrectionInterfaces.h"
#include "pelmo/classes/CrossoverConfig.h"
#include "pelmo/classes/RoomInterfaces.h"

#include <gtest/gtest.h>

namespace {

// Adds nothing to the shared fixture; it only gives the filter test its own suite name while the
// project, speaker and configuration members come from the base class.
class OldNewFilterTest : public speaker_test::SpeakerFixture
{
};

TEST_F(OldNewFilterTest, ShowsSpeakerConfigurationsWithTheirMeasurementsAsCheckableLeaves)
{
    // The steps below read config and measurements, so the speaker and its bi-amp configuration
    // have to be in place before anything else is fetched.
    AddSpeakerAndConfig(u"S1", PQ_BIAMP);
    com::ComPtr<IExperiments> experiments;
    com::ComPtr<IExperiment> experiment;
    com::ComPtr<IMeasurement> measurement;
    ASSERT_EQ(project->get_Experiments(experiments.Put()), S_OK);
    ASSERT_EQ(experiments->Add(com::ComBstr(u"E1"), experiment.Put()), S_OK);
    ASSERT_EQ(measurements->Add(com::ComBstr(u"M1"), experiment.Get(), measurement.Put()), S_OK);
    com::ComPtr<ICorrections> corrections;
    com::ComPtr<IBoxCfgs> boxCfgs;
    com::ComPtr<IRoomEQs> rooms;
    com::ComPtr<IData> data;
    com::ComPtr<ICrossoverConfigs> crossovers;
    ASSERT_EQ(config->get_Corrections(corrections.Put()), S_OK);
    ASSERT_EQ(project->get_BoxCfgs(boxCfgs.Put()), S_OK);
    ASSERT_EQ(project->get_Rooms(rooms.Put()), S_OK);
    ASSERT_EQ(project->get_Data(data.Put()), S_OK);
    ASSERT_EQ(project->get_CrossoverConfigs(crossovers.Put()), S_OK);

    // One row per kind of object, with the exact byte expected for it. The value 4 is part of each
    // non-zero row: 12 is 8 + 4, 5 is 4 + 1, and the measurement alone has 15, which is 8 + 4 + 2
    // + 1. Six rows expect 0, so kinds the tree leaves out are pinned as firmly as those it shows.
    struct Case
    {
        const char* object;
        // Borrowed pointer: the smart pointers above and in the fixture hold the objects for as
        // long as the table is used.
        IUnknown* unknown;
        BYTE flags;
    };
    const Case cases[] = {
        {"project", project.Get(), 4},
        {"speakers", speakers.Get(), 4},
        {"speaker", speaker.Get(), 4},
        {"speaker configurations", speakerConfigs.Get(), 12},
        {"speaker configuration", config.Get(), 5},
        {"measurements", measurements.Get(), 12},
        {"measurement", measurement.Get(), 15},
        {"experiments", experiments.Get(), 0},
        {"corrections", corrections.Get(), 0},
        {"device configurations", boxCfgs.Get(), 0},
        {"rooms", rooms.Get(), 0},
        {"data", data.Get(), 0},
        {"crossover configurations", crossovers.Get(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSpkrMeasureWizOldNewModel::FilterItem(c.unknown), c.flags) << c.object;
}

TEST(ProjectPageTest, AnotherProjectReplacesTheSheetsOwnConfigurationDocument)
{
    // Stand-ins for two project documents: only their identity counts.
    const CDocument* first = reinterpret_cast<const CDocument*>(0x1000);
    // The two addresses must differ from each other and from null, because null as the previous
    // project stands for a first visit. Neither is dereferenced here.
    const CDocument* second = reinterpret_cast<const CDocument*>(0x2000);
    struct Case
    {
        const char* when;
        const CDocument* previous;
        const CDocument* chosen;
        // These are independent inputs: in the first row owns is true although has is false, so
        // owning says whose document it would be, not that there is one.
        bool has, owns;
        bool close, make;
    };
    const Case cases[] = {
        {"first visit, no document", nullptr, first, false, true, false, true},
        {"same project again", first, first, true, true, false, false},
        {"another project, own document", first, second, true, true, true, true},
        {"another project, the caller's document", first, second, true, false, false, false},
        {"first visit, the caller's document", nullptr, first, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        // The decision is a static function of four values, so no page or document is needed. With
        // an owned document, going from first to second gives close and make together; the same
        // change with the caller's document gives neither.
        const auto action = CSpkrMeasureWizPrjModel::AfterNext(c.previous, c.chosen, c.has, c.owns);
        EXPECT_EQ(action.closeOwned, c.close);
        EXPECT_EQ(action.make, c.make);
    }
}

} // namespace
