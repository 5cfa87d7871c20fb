#pragma once

// A project with one speaker configuration of a chosen kind, a design template in the crossover
// configuration of the same kind, and helpers that add measurements (the three-way speaker of
// TriAmpStereo.h with its sum, or plain columns), corrections, measurement links and correction
// groups.
#include "SpeakerTestSupport.h"
#include "TriAmpStereo.h"

#include "pelmo/TypeLibEnums.h"
#include "pelmo/classes/CorrectionInterfaces.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"

#include <gtest/gtest.h>

namespace design_test {

using namespace speaker_test;

// Column-major rows x columns doubles as a data-model array.
inline com::ComVariant Doubles(const std::vector<double>& values, ULONG rows, ULONG columns)
{
    SAFEARRAYBOUND bounds[2] = {{rows, 0}, {columns, 0}};
    SAFEARRAY* array = SafeArrayCreate(VT_R8, 2, bounds);
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    std::copy(values.begin(), values.end(), static_cast<double*>(data));
    SafeArrayUnaccessData(array);
    com::ComVariant result;
    V_VT(&result) = VT_ARRAY | VT_R8;
    V_ARRAY(&result) = array;
    return result;
}

// The drivers of speaker s of the three-way speaker as the data model keeps them, one column per
// output: woofer, tweeter and mid-range for three, woofer and tweeter for two, their sum for one.
inline com::ComVariant SpeakerData(int s, int columns)
{
    const std::vector<double> drivers = triamp::Speaker(s);
    const std::size_t n = triamp::kSamples;
    std::vector<double> out;
    if (columns == 1) {
        out.assign(n, 0.0);
        for (int j = 0; j < triamp::kWays; ++j)
            for (std::size_t i = 0; i < n; ++i)
                out[i] += drivers[j * n + i];
    } else {
        out.assign(drivers.begin(), drivers.begin() + static_cast<std::ptrdiff_t>(columns * n));
    }
    return Doubles(out, static_cast<ULONG>(n), static_cast<ULONG>(columns));
}

// A new design template in the crossover configuration of `configId`.
inline com::ComPtr<ISpkrEQDesign> AddTemplate(IProject* root, LONG configId,
                                              const char16_t* name = u"Template")
{
    com::ComPtr<ICrossoverConfigs> crossovers;
    EXPECT_EQ(root->get_CrossoverConfigs(crossovers.Put()), S_OK);
    com::ComPtr<ICrossoverConfig> crossover;
    EXPECT_EQ(crossovers->get_Item(configId, crossover.Put()), S_OK);
    com::ComPtr<ISpkrEQDesigns> designs;
    EXPECT_EQ(crossover->get_SpkrEQDesigns(designs.Put()), S_OK);
    com::ComPtr<ISpkrEQDesign> made;
    EXPECT_EQ(designs->Add(com::ComBstr(name), made.Put()), S_OK);
    return made;
}

class DesignModelFixture : public speaker_test::SpeakerFixture
{
protected:
    // A speaker configuration and a template of `configId`.
    void MakeDesign(LONG configId)
    {
        m_nConfigId = configId;
        AddSpeakerAndConfig(u"Front", configId);
        design = TemplateOf(project.Get(), configId);
    }

    static com::ComPtr<ISpkrEQDesign> TemplateOf(IProject* root, LONG configId)
    {
        return AddTemplate(root, configId);
    }

    int DataColumns() const
    {
        return m_nConfigId == PQ_TRIAMP ? 3 : m_nConfigId == PQ_BIAMP ? 2 : 1;
    }

    com::ComPtr<IMeasurement> AddMeasurement(const char16_t* name, int speakerIndex = 0,
                                             LONG rate = 48000)
    {
        com::ComPtr<IMeasurement> measurement;
        EXPECT_EQ(measurements->Add(com::ComBstr(name), nullptr, measurement.Put()), S_OK);
        EXPECT_EQ(measurement->put_Data(SpeakerData(speakerIndex, DataColumns())), S_OK);
        EXPECT_EQ(measurement->put_SampleRate(rate), S_OK);
        return measurement;
    }

    com::ComPtr<ISpkrMeasureLink> Link(IMeasurement* measurement)
    {
        com::ComPtr<ISpkrMeasureLinks> links;
        EXPECT_EQ(design->get_SpkrMeasureLinks(links.Put()), S_OK);
        com::ComPtr<ISpkrMeasureLink> link;
        EXPECT_EQ(links->Add(measurement, link.Put()), S_OK);
        return link;
    }

    // Removes the design's link to the measurement.
    void Unlink(IMeasurement* measurement)
    {
        com::ComPtr<ISpkrMeasureLinks> links;
        ASSERT_EQ(design->get_SpkrMeasureLinks(links.Put()), S_OK);
        LONG count = 0;
        ASSERT_EQ(links->get_Count(&count), S_OK);
        for (LONG n = 1; n <= count; ++n) {
            com::ComPtr<ISpkrMeasureLink> link;
            ASSERT_EQ(links->get_Item(n, link.Put()), S_OK);
            com::ComPtr<IMeasurement> target;
            ASSERT_EQ(link->get_Measurement(target.Put()), S_OK);
            if (com::QueryAs<_Collectable>(target.Get())->IsSame(measurement, nullptr) == S_OK) {
                ASSERT_EQ(links->Remove(n), S_OK);
                return;
            }
        }
        FAIL() << "no link to the measurement";
    }

    com::ComPtr<ICorrection> AddCorrection(const char16_t* name, IMeasurement* measurement)
    {
        com::ComPtr<ICorrections> corrections;
        EXPECT_EQ(config->get_Corrections(corrections.Put()), S_OK);
        com::ComPtr<ICorrection> correction;
        EXPECT_EQ(corrections->Add(com::ComBstr(name), measurement, correction.Put()), S_OK);
        EXPECT_EQ(correction->put_Data(SpeakerData(0, DataColumns())), S_OK);
        EXPECT_EQ(correction->put_SampleRate(48000), S_OK);
        return correction;
    }

    com::ComPtr<ISpkrCorrectionGroup> AddGroup(const char16_t* name)
    {
        com::ComPtr<ISpkrCorrectionGroups> groups;
        EXPECT_EQ(design->get_SpkrCorrectionGroups(groups.Put()), S_OK);
        com::ComPtr<ISpkrCorrectionGroup> group;
        EXPECT_EQ(groups->Add(com::ComBstr(name), group.Put()), S_OK);
        return group;
    }

    static com::ComPtr<ISpkrCorrectionLinks> LinksOf(ISpkrCorrectionGroup* group)
    {
        com::ComPtr<ISpkrCorrectionLinks> links;
        EXPECT_EQ(group->get_SpkrCorrectionLinks(links.Put()), S_OK);
        return links;
    }

    void LinkCorrection(ISpkrCorrectionGroup* group, ICorrection* correction)
    {
        com::ComPtr<ISpkrCorrectionLink> link;
        EXPECT_EQ(LinksOf(group)->Add(correction, link.Put()), S_OK);
    }

    com::ComPtr<ISpkrEQDesign> design;
    LONG m_nConfigId = 0;
};

} // namespace design_test
