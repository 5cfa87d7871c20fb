#pragma once

// A designed speaker to verify: the catalogue and project of SpkrMeasureWizData, corrections of
// its tri-amp configuration with filters and a measurement window, and a calibration template
// whose correction set links to them. The sheet replaces its driver selections with the
// verification's.
#include "SpkrMeasureWizFixture.h"

#include "measure/VerifyMeasWizModel.h"

#include "pelmo/classes/MeasureLinkInterfaces.h"
#include "shell/MatrixConvert.h"
#include "tesk/OleSafeArray.h"

#include <numrt/Numrt.h>

class VerifySheet : public CSpkrMeasureWizModel
{
public:
    VerifySheet(ISpkrMeasureHost& host, ISpkrEQDesign* design, float rate, ICorrection* start)
        : CSpkrMeasureWizModel(host), verify(*this, design, rate, start)
    {
    }
    using Driver = CVerifyMeasWizModel::Driver;
    void SelectTweeter() override { verify.Select(Driver::Tweeter); }
    void SelectWoofer() override { verify.Select(Driver::Woofer); }
    void SelectMidrange() override { verify.Select(Driver::Midrange); }
    void SelectSub() override { verify.Select(Driver::Sub); }
    void SelectFullRange() override { verify.Select(Driver::FullRange); }

    CVerifyMeasWizModel verify;
};

class VerifyData : public SpkrMeasureWizData
{
public:
    VerifyData()
    {
        com::ComPtr<ICrossoverConfigs> crossovers;
        com::ComPtr<ICrossoverConfig> crossover;
        com::ComPtr<ISpkrEQDesigns> designs;
        EXPECT_EQ(project->get_CrossoverConfigs(crossovers.Put()), S_OK);
        EXPECT_EQ(crossovers->get_Item(PQ_TRIAMP, crossover.Put()), S_OK);
        EXPECT_EQ(crossover->get_SpkrEQDesigns(designs.Put()), S_OK);
        EXPECT_EQ(designs->Add(com::ComBstr(u"Template"), design.Put()), S_OK);
        EXPECT_EQ(design->get_SpkrCorrectionGroups(groups.Put()), S_OK);
    }

    // A correction of the configuration `id` with `filters` (one column per output; empty for
    // none), measured in a window of 5 ms delay and 20 ms end at `rate`.
    com::ComPtr<ICorrection> AddCorrection(LONG id, const char16_t* name,
                                           const numrt::Array& filters, LONG rate = 48000)
    {
        com::ComPtr<ICorrections> corrections;
        EXPECT_EQ(SpeakerConfig(id)->get_Corrections(corrections.Put()), S_OK);
        com::ComPtr<ICorrection> correction;
        EXPECT_EQ(corrections->Add(com::ComBstr(name), nullptr, correction.Put()), S_OK);
        if (!filters.isEmpty()) {
            COleSafeArray values;
            MatlabToSafeArray(filters, values);
            EXPECT_EQ(correction->put_Data(values), S_OK);
        }
        EXPECT_EQ(correction->put_SampleRate(rate), S_OK);
        EXPECT_EQ(correction->put_ActDelay(5.0f), S_OK);
        EXPECT_EQ(correction->put_MeasureEnd(20.0f), S_OK);
        EXPECT_EQ(correction->put_MeasSmooth(0.5f), S_OK);
        return correction;
    }

    // A correction set of the template that links to the corrections.
    void AddGroup(const char16_t* name, std::initializer_list<ICorrection*> corrections)
    {
        com::ComPtr<ISpkrCorrectionGroup> group;
        com::ComPtr<ISpkrCorrectionLinks> links;
        EXPECT_EQ(groups->Add(com::ComBstr(name), group.Put()), S_OK);
        EXPECT_EQ(group->get_SpkrCorrectionLinks(links.Put()), S_OK);
        for (ICorrection* correction : corrections) {
            com::ComPtr<ISpkrCorrectionLink> link;
            EXPECT_EQ(links->Add(correction, link.Put()), S_OK);
        }
        // The set's links last only while their collection is held (until the project is
        // saved): the fixture holds it as a design document would.
        held.push_back(links);
    }

    com::ComPtr<ISpkrEQDesign> design;
    com::ComPtr<ISpkrCorrectionGroups> groups;
    std::vector<com::ComPtr<ISpkrCorrectionLinks>> held;
};

// Three short filters, one per output, each different: column c starts with c / 4.
inline numrt::Array ThreeFilters(int taps = 64)
{
    numrt::Array filters = numrt::zeros(taps, 3);
    for (int c = 1; c <= 3; ++c) {
        filters(1, c) = 0.25 * c;
        filters(2, c) = -0.1 * c;
        filters(3, c) = 0.05;
    }
    return filters;
}
