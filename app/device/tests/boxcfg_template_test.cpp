// Re-creating a calibration template from a configuration's correction: derived crossovers and
// limits, data present copied without a warning, and corrections of one measurement in
// separate groups. Collecting the templates of a profile's speakers and opening them.
#include "device/BoxCfgOpenTemplate.h"
#include "device/BoxCfgTemplate.h"

#include "BoxCfgTestSupport.h"

#include "pelmo/TypeLibEnums.h"
#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"
#include "shell/MessageSink.h"
#include "workspace/SelectDlgModel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace boxcfg_test;

// Returns fixed extents in place of the real analysis and counts the requests. A count of 0 proves
// that a template was made from data already present.
class FakeNumerics final : public ITemplateNumerics
{
public:
    BoxCfgMatrix Extents(const BoxCfgMatrix&, const BoxCfgMatrix&, double rate) override
    {
        ++calls;
        // Kept so that a test can check that the correction's own sample rate reached the
        // analysis.
        lastRate = rate;
        return extents;
    }
    int calls = 0;
    double lastRate = 0;
    // Woofer up to 2000 Hz, tweeter from 1500 Hz.
    BoxCfgMatrix extents{2, 2, {40, 2000, 1500, 20000}};
};

// Takes the place of the message boxes while it exists: texts and styles are recorded and `answer`
// is returned as the button pressed. The constructor installs it and the destructor takes it out,
// so no dangling sink remains.
class Boxes final : public IMessageSink
{
public:
    Boxes() { SetMessageSink(this); }
    ~Boxes() { SetMessageSink(nullptr); }
    int ShowMessage(const std::string& text, UINT style, UINT) override
    {
        texts.push_back(text);
        styles.push_back(style);
        return answer;
    }
    std::vector<std::string> texts;
    std::vector<UINT> styles;
    // IDOK suits plain messages. Tests in which a question is asked set IDYES or IDNO before the
    // run.
    int answer = IDOK;
};

// Builds a library model with a bi-amp configuration, a project speaker of that model and a bi-amp
// stereo profile. The tests add measurements and corrections to that speaker and assign them to
// the profile's outputs.
class RecreateTemplateTest : public BoxCfgFixture
{
protected:
    void SetUp() override
    {
        // The base runs first, because the project used further down comes from it.
        BoxCfgFixture::SetUp();
        library = class_test::NewSpecifications();
        com::ComPtr<IManufacturers> makers;
        ASSERT_EQ(library->get_Manufacturers(makers.Put()), S_OK);
        com::ComPtr<IManufacturer> maker;
        // The maker and model names are not arbitrary: together with the configuration's name they
        // form the name expected of a recreated template.
        ASSERT_EQ(makers->Add(Text(u"Acme"), maker.Put()), S_OK);
        com::ComPtr<IModels> models;
        ASSERT_EQ(maker->get_Models(models.Put()), S_OK);
        com::ComPtr<IModel> model;
        ASSERT_EQ(models->Add(Text(u"Tower"), model.Put()), S_OK);
        com::ComPtr<IModelConfigs> modelConfigs;
        ASSERT_EQ(model->get_ModelConfigs(modelConfigs.Put()), S_OK);
        com::ComPtr<IConfigs> configs;
        ASSERT_EQ(library->get_Configs(configs.Put()), S_OK);
        com::ComPtr<IConfig> biAmp;
        // The bi-amp entry comes from the same library as the model, and the type matches the one
        // Assign gives to the outputs.
        ASSERT_EQ(configs->get_Item(PQ_BIAMP, biAmp.Put()), S_OK);
        com::ComPtr<IModelConfig> modelConfig;
        ASSERT_EQ(modelConfigs->Add(biAmp.Get(), modelConfig.Put()), S_OK);
        com::ComPtr<ISpeakerEQs> speakers;
        ASSERT_EQ(project->get_SpeakerEQs(speakers.Put()), S_OK);
        com::ComPtr<ISpeakerEQ> speaker;
        ASSERT_EQ(speakers->Add(Text(u"Front"), model.Get(), speaker.Put()), S_OK);
        com::ComPtr<ISpkrEQConfigs> speakerConfigs;
        ASSERT_EQ(speaker->get_SpkrEQConfigs(speakerConfigs.Put()), S_OK);
        // Measurements and corrections belong to this speaker configuration, so it is kept for the
        // helpers below.
        ASSERT_EQ(speakerConfigs->Add(modelConfig.Get(), speakerConfig.Put()), S_OK);

        config = AddConfig(u"Lounge");
        bank = BankOf(config.Get(), 1);
        // In this mode the tests use items 1 and 4 as outputs of the left and the right speaker.
        ASSERT_EQ(bank->put_Config(PQ_BM_BIAMPSTEREO), S_OK);
    }

    // The values are constant filler, since the fake numerics does not look at them. What matters
    // is that there is data and that it is an array of doubles.
    com::ComPtr<IMeasurement> AddMeasurement(const char16_t* name)
    {
        com::ComPtr<IMeasurements> measurements;
        EXPECT_EQ(speakerConfig->get_Measurements(measurements.Put()), S_OK);
        com::ComPtr<IMeasurement> measurement;
        EXPECT_EQ(measurements->Add(Text(name), nullptr, measurement.Put()), S_OK);
        EXPECT_EQ(measurement->put_Data(FloatMatrix(8, 2, std::vector<float>(16, 0.5f), VT_R8)),
                  S_OK);
        return measurement;
    }
    // The measurement may be null, which gives a correction that has lost its measurement. Limit
    // and crossover data are left unset, so such a correction counts as an old one until a test
    // adds them.
    com::ComPtr<ICorrection> AddCorrection(const char16_t* name, IMeasurement* measurement)
    {
        com::ComPtr<ICorrections> corrections;
        EXPECT_EQ(speakerConfig->get_Corrections(corrections.Put()), S_OK);
        com::ComPtr<ICorrection> correction;
        EXPECT_EQ(corrections->Add(Text(name), measurement, correction.Put()), S_OK);
        // The data must not be empty, because RecreateTemplate refuses a correction without it.
        EXPECT_EQ(correction->put_Data(FloatMatrix(8, 2, std::vector<float>(16, 1.0f), VT_R8)),
                  S_OK);
        EXPECT_EQ(correction->put_SampleRate(48000), S_OK);
        return correction;
    }
    // The profile's output `item` uses the correction.
    void Assign(LONG item, ICorrection* correction)
    {
        // The type first: a new type resets the output.
        auto output = OutputOf(bank.Get(), item);
        ASSERT_EQ(output->put_ConfigID(PQ_BIAMP), S_OK);
        ASSERT_EQ(output->put_Correction(correction), S_OK);
        // Only outputs in correction mode are looked at when templates are collected, so the
        // correction alone would not be enough.
        ASSERT_EQ(output->put_Mode(PQ_FM_CORRECTION), S_OK);
    }
    // Takes the getter as a member pointer, so crossover and limit data are read and converted by
    // the same code.
    static Matrix Read(HRESULT (ICorrection::*get)(VARIANT*), ICorrection* c)
    {
        com::ComVariant value;
        EXPECT_EQ((c->*get)(&value), S_OK);
        return MatrixOf(value);
    }
    static LONG GroupCount(ISpkrEQDesign* design)
    {
        com::ComPtr<ISpkrCorrectionGroups> groups;
        EXPECT_EQ(design->get_SpkrCorrectionGroups(groups.Put()), S_OK);
        return CountOf(groups.Get());
    }
    // The index counts from 1, as in the collections. The group has to exist, so callers check
    // GroupCount first where the number is in doubt.
    static LONG LinksInGroup(ISpkrEQDesign* design, LONG index)
    {
        com::ComPtr<ISpkrCorrectionGroups> groups;
        EXPECT_EQ(design->get_SpkrCorrectionGroups(groups.Put()), S_OK);
        com::ComPtr<ISpkrCorrectionGroup> group;
        EXPECT_EQ(groups->get_Item(index, group.Put()), S_OK);
        com::ComPtr<ISpkrCorrectionLinks> links;
        EXPECT_EQ(group->get_SpkrCorrectionLinks(links.Put()), S_OK);
        return CountOf(links.Get());
    }

    com::ComPtr<ISpecifications> library;
    com::ComPtr<ISpkrEQConfig> speakerConfig;
    com::ComPtr<IBoxCfg> config;
    com::ComPtr<IBoxCfgBank> bank;
    FakeNumerics numerics;
    Boxes boxes;
};

TEST_F(RecreateTemplateTest, AnOldCorrectionGetsCrossoverAndLimitsFromItsExtents)
{
    auto measurement = AddMeasurement(u"Left");
    auto c = AddCorrection(u"Left corr", measurement.Get());
    Assign(1, c.Get());
    com::ComPtr<ISpkrEQDesign> design =
        RecreateTemplate(config.Get(), bank.Get(), c.Get(), numerics);
    ASSERT_TRUE(design);
    // Exactly one warning, although both the crossover and the limits had to be derived.
    EXPECT_EQ(boxes.texts, std::vector<std::string>{kOldCorrectionWarning});
    // One analysis serves both results, and it runs at the 48000 Hz that AddCorrection stored.
    EXPECT_EQ(numerics.calls, 1);
    EXPECT_EQ(numerics.lastRate, 48000);
    EXPECT_EQ(NameOf(design.Get()), u"Acme_Tower_Recreated_from Kwt_Config_Lounge");

    // Read from the correction and not from the template: the derived data is stored there too.
    const Matrix x = Read(&ICorrection::get_CrossoverData, c.Get());
    ASSERT_EQ(x.rows, 2u);
    ASSERT_EQ(x.columns, 2u);
    // The crossover lies at the geometric mean of the overlap, where the woofer ends and the
    // tweeter begins: sqrt(2000 * 1500) = 1732.05 Hz.
    EXPECT_NEAR(x.At(0, 0), 1732.05, 0.01);
    EXPECT_EQ(x.At(0, 1), 48);
    EXPECT_EQ(x.At(1, 0), 0);
    const Matrix l = Read(&ICorrection::get_LimitData, c.Get());
    // Only the number of elements is checked, so the five limits may be stored as a row or as a
    // column.
    ASSERT_EQ(l.rows * l.columns, 5u);
    // The first limit is the geometric mean of the whole range, from the woofer's lower end to the
    // tweeter's upper end: sqrt(40 * 20000), about 894.43 Hz.
    EXPECT_NEAR(l.values[0], std::sqrt(20000.0 * 40), 0.01);
    EXPECT_EQ(l.values[2], 20);
    EXPECT_EQ(l.values[3], -6);

    com::ComVariant copied;
    ASSERT_EQ(design->get_CrossoverData(&copied), S_OK);
    // The template must hold the same crossover values as the correction, not a second derivation
    // that might differ.
    EXPECT_EQ(MatrixOf(copied).values, x.values);
    // Goes up from the template through its collection to the crossover configuration, to show
    // that it was filed under the type of the output.
    com::ComPtr<ISpkrEQDesigns> designs;
    ASSERT_EQ(design->get_Parent(designs.Put()), S_OK);
    com::ComPtr<ICrossoverConfig> crossover;
    ASSERT_EQ(designs->get_Parent(crossover.Put()), S_OK);
    LONG type = 0;
    ASSERT_EQ(crossover->get_ConfigID(&type), S_OK);
    EXPECT_EQ(type, PQ_BIAMP);
}

TEST_F(RecreateTemplateTest, TheProjectsArrayTypeIsPutBackAfterTheReads)
{
    auto measurement = AddMeasurement(u"Left");
    auto c = AddCorrection(u"Left corr", measurement.Get());
    Assign(1, c.Get());
    com::ComPtr<_Root> root;
    ASSERT_EQ(c->get_RootBase(root.Put()), S_OK);
    // The array type is a setting of the whole project, seen by everyone who reads arrays from it.
    // The recreation needs doubles, so it has to change the setting for a while and restore it.
    ASSERT_TRUE(SUCCEEDED(root->put_SafeArrayType(PQ_R4)));
    ASSERT_TRUE(RecreateTemplate(config.Get(), bank.Get(), c.Get(), numerics));
    // The extents still came from the arrays read as doubles.
    EXPECT_EQ(numerics.calls, 1);
    LONG type = 0;
    ASSERT_EQ(root->get_SafeArrayType(&type), S_OK);
    EXPECT_EQ(type, PQ_R4);
}

TEST_F(RecreateTemplateTest, LimitAndCrossoverDataPresentAreCopiedWithoutAWarning)
{
    auto measurement = AddMeasurement(u"Left");
    auto c = AddCorrection(u"Left corr", measurement.Get());
    // With both sets present nothing has to be derived. The values differ from those the fake
    // extents would give, so a derivation would show in the comparison.
    ASSERT_EQ(c->put_LimitData(FloatMatrix(5, 1, {300, 8, 20, -6, 0}, VT_R8)), S_OK);
    ASSERT_EQ(c->put_CrossoverData(FloatMatrix(2, 2, {2500, 0, 96, 0}, VT_R8)), S_OK);
    ASSERT_EQ(c->put_MaxDelay(4.5f), S_OK);
    Assign(1, c.Get());
    com::ComPtr<ISpkrEQDesign> design =
        RecreateTemplate(config.Get(), bank.Get(), c.Get(), numerics);
    ASSERT_TRUE(design);
    EXPECT_TRUE(boxes.texts.empty());
    // No analysis was requested, which matches the absence of the warning.
    EXPECT_EQ(numerics.calls, 0);
    com::ComVariant limits, crossovers;
    ASSERT_EQ(design->get_LimitData(&limits), S_OK);
    ASSERT_EQ(design->get_CrossoverData(&crossovers), S_OK);
    EXPECT_EQ(MatrixOf(limits).values, (std::vector<double>{300, 8, 20, -6, 0}));
    EXPECT_EQ(MatrixOf(crossovers).values, (std::vector<double>{2500, 0, 96, 0}));
    FLOAT delay = 0;
    ASSERT_EQ(design->get_MaxDelay(&delay), S_OK);
    EXPECT_EQ(delay, 4.5f);
}

TEST_F(RecreateTemplateTest, SpeakersSharingAMeasurementEndInTwoGroups)
{
    auto shared = AddMeasurement(u"Both");
    auto c = AddCorrection(u"Left corr", shared.Get());
    auto d = AddCorrection(u"Right corr", shared.Get());
    Assign(1, c.Get());
    // Item 4 is on the other side of the stereo pair, so both speakers are corrected from one
    // measurement.
    Assign(4, d.Get());
    com::ComPtr<ISpkrEQDesign> design =
        RecreateTemplate(config.Get(), bank.Get(), c.Get(), numerics);
    ASSERT_TRUE(design);
    com::ComPtr<ISpkrMeasureLinks> measures;
    ASSERT_EQ(design->get_SpkrMeasureLinks(measures.Put()), S_OK);
    // The shared measurement is linked once, not once for each correction.
    EXPECT_EQ(CountOf(measures.Get()), 1);
    // Two corrections of the same measurement may not share a group, so the second opens a new
    // one. This is an ASSERT because the checks after it fetch group 2.
    ASSERT_EQ(GroupCount(design.Get()), 2);
    EXPECT_EQ(LinksInGroup(design.Get(), 1), 1);
    EXPECT_EQ(LinksInGroup(design.Get(), 2), 1);

    // Another measurement shares the first group.
    auto other = AddMeasurement(u"Right");
    auto e = AddCorrection(u"Right own", other.Get());
    // Replaces the correction on item 4, so the two outputs now come from different measurements
    // and nothing forces a second group.
    Assign(4, e.Get());
    // Recreates from the changed profile. The pointer then holds the new template, and the counts
    // below are taken from that one.
    design = RecreateTemplate(config.Get(), bank.Get(), c.Get(), numerics);
    ASSERT_TRUE(design);
    ASSERT_EQ(design->get_SpkrMeasureLinks(measures.Put()), S_OK);
    EXPECT_EQ(CountOf(measures.Get()), 2);
    EXPECT_EQ(GroupCount(design.Get()), 1);
    EXPECT_EQ(LinksInGroup(design.Get(), 1), 2);
}

TEST_F(RecreateTemplateTest, ACorrectionWithoutDataIsRefusedAndNothingIsMade)
{
    auto measurement = AddMeasurement(u"Left");
    auto c = AddCorrection(u"Left corr", measurement.Get());
    // An empty variant removes the data that AddCorrection put in.
    ASSERT_EQ(c->put_Data(com::ComVariant()), S_OK);
    EXPECT_FALSE(RecreateTemplate(config.Get(), bank.Get(), c.Get(), numerics));
    EXPECT_EQ(boxes.texts, std::vector<std::string>{kCorruptedCorrection});
    com::ComPtr<ICrossoverConfigs> crossovers;
    ASSERT_EQ(project->get_CrossoverConfigs(crossovers.Put()), S_OK);
    com::ComPtr<ICrossoverConfig> biamp;
    ASSERT_EQ(crossovers->get_Item(PQ_BIAMP, biamp.Put()), S_OK);
    com::ComPtr<ISpkrEQDesigns> designs;
    ASSERT_EQ(biamp->get_SpkrEQDesigns(designs.Put()), S_OK);
    // The refusal must come before anything is created; an empty template left under the bi-amp
    // type would be counted here.
    EXPECT_EQ(CountOf(designs.Get()), 0);
}

// A configuration whose outputs use corrections linked into templates; the dialog and the
// opening are recorded.
class OpenTemplatesTest : public RecreateTemplateTest
{
protected:
    // Files a template under the given crossover type, with a single group holding a link for each
    // correction. The type matters because a template is searched for under one type only.
    com::ComPtr<ISpkrEQDesign> AddTemplate(const char16_t* name,
                                           std::initializer_list<ICorrection*> linked,
                                           LONG type = PQ_BIAMP)
    {
        com::ComPtr<ICrossoverConfigs> crossovers;
        com::ComPtr<ICrossoverConfig> crossover;
        com::ComPtr<ISpkrEQDesigns> designs;
        com::ComPtr<ISpkrEQDesign> design;
        com::ComPtr<ISpkrCorrectionGroups> groups;
        com::ComPtr<ISpkrCorrectionGroup> group;
        com::ComPtr<ISpkrCorrectionLinks> links;
        EXPECT_EQ(project->get_CrossoverConfigs(crossovers.Put()), S_OK);
        EXPECT_EQ(crossovers->get_Item(type, crossover.Put()), S_OK);
        EXPECT_EQ(crossover->get_SpkrEQDesigns(designs.Put()), S_OK);
        EXPECT_EQ(designs->Add(Text(name), design.Put()), S_OK);
        EXPECT_EQ(design->get_SpkrCorrectionGroups(groups.Put()), S_OK);
        EXPECT_EQ(groups->Add(Text(u"Group 1"), group.Put()), S_OK);
        EXPECT_EQ(group->get_SpkrCorrectionLinks(links.Put()), S_OK);
        for (ICorrection* c : linked) {
            com::ComPtr<ISpkrCorrectionLink> link;
            EXPECT_EQ(links->Add(c, link.Put()), S_OK);
        }
        return design;
    }
    // Every output of the profile unused.
    void ClearOutputs()
    {
        // Items count from 1 to the number of outputs, both ends included.
        for (LONG item = 1; item <= CountOf(OutputsOf(bank.Get()).Get()); ++item) {
            auto output = OutputOf(bank.Get(), item);
            ASSERT_EQ(output->put_Correction(nullptr), S_OK);
            // The mode is changed too, so an output left from an earlier case is no longer looked
            // at and cannot add a template or a message.
            ASSERT_EQ(output->put_Mode(PQ_FM_BYPASS), S_OK);
        }
    }
    // The names of the templates opened.
    std::vector<std::u16string> Run(IBoxCfgSpkr* selected)
    {
        // The list and the counter start afresh, so Run can be called repeatedly and the checks
        // see only the last call.
        list = CSelectDlgModel();
        chosen = 0;
        std::vector<std::u16string> opened;
        OpenTemplateHooks hooks;
        // Plays the user in the dialog: it applies the ticks and then answers OK or Cancel through
        // `accept`. With no ticks given, the list stays as it was offered.
        hooks.choose = [this] {
            ++chosen;
            if (!ticks.empty())
                list.TakeTicks(ticks);
            return accept;
        };
        // Records the name instead of opening anything, in the order in which the templates are
        // opened.
        hooks.open = [&opened](IUnknown* design) { opened.push_back(NameOf(design)); };
        OpenConfigTemplates(config.Get(), bank.Get(), selected, list, numerics, hooks);
        return opened;
    }
    std::vector<bool> Ticks() const
    {
        std::vector<bool> ticked;
        for (int n = 0; n < list.Count(); ++n)
            ticked.push_back(list.IsTicked(n));
        return ticked;
    }

    CSelectDlgModel list;
    // How often the dialog was shown in the last Run; 0 means that the templates were handled
    // without it.
    int chosen = 0;
    bool accept = true;
    // Pairs of list position and wanted state. Positions not mentioned are not part of what is
    // handed to the list.
    std::vector<std::pair<int, bool>> ticks;
};

using Names = std::vector<std::u16string>;

TEST_F(OpenTemplatesTest, TheSelectedTemplateIsListedTickedAndTheProfilesOthersOnce)
{
    auto left = AddMeasurement(u"Left");
    auto right = AddMeasurement(u"Right");
    auto c1 = AddCorrection(u"C1", left.Get());
    auto c2 = AddCorrection(u"C2", right.Get());
    auto c3 = AddCorrection(u"C3", left.Get());
    auto c4 = AddCorrection(u"C4", right.Get());
    // Each template covers two of the four corrections, so four outputs lead to two templates and
    // listing one per output would show duplicates.
    AddTemplate(u"Mains", {c1.Get(), c3.Get()});
    AddTemplate(u"Surrounds", {c2.Get(), c4.Get()});
    // The selected speaker's template comes first even though another output precedes it.
    Assign(1, c2.Get());
    Assign(2, c1.Get());
    Assign(3, c3.Get());
    Assign(4, c4.Get());
    // Item 4 uses C4, which is linked into "Surrounds". That template is therefore expected first
    // and ticked.
    const auto selected = OutputOf(bank.Get(), 4);

    struct Case
    {
        const char* name;
        bool accept;
        std::vector<std::pair<int, bool>> ticks;
        Names opened;
    };
    const Case cases[] = {
        {"OK as listed: the selected one", true, {}, {u"Surrounds"}},
        {"OK with both ticked, in list order",
         true,
         {{0, true}, {1, true}},
         {u"Surrounds", u"Mains"}},
        {"only the other ticked", true, {{0, false}, {1, true}}, {u"Mains"}},
        {"Cancel: nothing", false, {{0, true}, {1, true}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The choices change while the profile stays the same, so the list offered must be
        // identical in every case.
        accept = c.accept;
        ticks = c.ticks;
        const Names opened = Run(selected.Get());
        EXPECT_EQ(opened, c.opened);
        // With two templates to choose from the dialog is shown once, also when the user cancels
        // it.
        EXPECT_EQ(chosen, 1);
        EXPECT_EQ(list.Title(), kSelectTemplatesCaption);
        ASSERT_EQ(list.Count(), 2);
        EXPECT_EQ(NameOf(list.GetItem(0).Get()), u"Surrounds");
        EXPECT_EQ(NameOf(list.GetItem(1).Get()), u"Mains");
        EXPECT_TRUE(boxes.texts.empty());
    }
    // Without a selection both are offered unticked.
    ticks.clear();
    accept = true;
    // OK on a list without any tick opens nothing; there is no falling back to the first entry.
    EXPECT_EQ(Run(nullptr), Names{});
    EXPECT_EQ(Ticks(), (std::vector<bool>{false, false}));
}

TEST_F(OpenTemplatesTest, OneListedTemplateOpensAtOnceWithoutTheDialog)
{
    auto left = AddMeasurement(u"Left");
    auto c1 = AddCorrection(u"C1", left.Get());
    auto c2 = AddCorrection(u"C2", left.Get());
    AddTemplate(u"Mains", {c1.Get(), c2.Get()});
    Assign(1, c1.Get());
    Assign(4, c2.Get());
    // A speaker not in correction mode is not looked at.
    auto c3 = AddCorrection(u"C3", left.Get());
    // C3 is in no template. If this output were looked at, a message about a missing template
    // would appear and the check for no texts would fail.
    Assign(2, c3.Get());
    // Has to follow Assign, which puts the output into correction mode.
    ASSERT_EQ(OutputOf(bank.Get(), 2)->put_Mode(PQ_FM_CROSSOVER), S_OK);
    const auto first = OutputOf(bank.Get(), 1);
    // The cast gives both list elements the same type, which a bare nullptr would not. The single
    // template opens either way, so it does not depend on a tick.
    for (IBoxCfgSpkr* selected : {static_cast<IBoxCfgSpkr*>(nullptr), first.Get()}) {
        SCOPED_TRACE(selected ? "selected" : "no selection");
        EXPECT_EQ(Run(selected), Names{u"Mains"});
        EXPECT_EQ(chosen, 0);
        EXPECT_TRUE(boxes.texts.empty());
    }
}

TEST_F(OpenTemplatesTest, MissingTemplatesAreReportedAsTheSelectionAllows)
{
    auto left = AddMeasurement(u"Left");
    auto right = AddMeasurement(u"Right");
    struct Case
    {
        const char* name;
        bool otherFound;      // output 1 uses a correction in a template
        bool select;          // output 4, whose template is missing, is selected
        bool measurementGone; // output 4's correction has lost its measurement
        bool elsewhere;       // output 4's correction is in a template of another type
        std::string message;
        UINT style;
        Names opened;
    };
    const UINT question = MB_YESNO | MB_ICONQUESTION;
    const Case cases[] = {
        {"no selection",
         true,
         false,
         false,
         false,
         kTemplatesMissingSelectSpeaker,
         MB_OK,
         {u"Found"}},
        {"no selection, other type's template",
         true,
         false,
         false,
         true,
         kTemplatesMissingSelectSpeaker,
         MB_OK,
         {u"Found"}},
        {"selected, measurement gone",
         true,
         true,
         true,
         false,
         kSelectedMeasurementRemoved,
         MB_OK,
         {u"Found"}},
        {"selected, others found: No",
         true,
         true,
         false,
         false,
         kNotAllTemplatesRecreate,
         question,
         {u"Found"}},
        {"selected, none found: No", false, true, false, false, kNoTemplatesRecreate, question, {}},
    };
    // Numbers the cases to give the corrections names of their own, "Fa" and "Ma", then "Fb" and
    // "Mb", since they all gather in the same speaker configuration.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Unassigns what the previous case left. Its corrections and templates stay in the project
        // but are no longer used by an output.
        ClearOutputs();
        boxes.texts.clear();
        boxes.styles.clear();
        // Declining keeps the missing template missing, so the last check of each case can still
        // rely on its absence.
        boxes.answer = IDNO;
        const std::u16string suffix = std::u16string(1, static_cast<char16_t>(u'a' + n++));
        if (c.otherFound) {
            auto found = AddCorrection((u"F" + suffix).c_str(), left.Get());
            AddTemplate(u"Found", {found.Get()});
            Assign(1, found.Get());
        }
        auto missing =
            AddCorrection((u"M" + suffix).c_str(), c.measurementGone ? nullptr : right.Get());
        // The correction is linked, but under tri-amp, while the output is bi-amp. The search must
        // ignore such a template and report it as missing.
        if (c.elsewhere)
            AddTemplate(u"Tri", {missing.Get()}, PQ_TRIAMP);
        Assign(4, missing.Get());
        // Without a selection the pointer is empty, and Run receives null.
        const auto selected = c.select ? OutputOf(bank.Get(), 4) : nullptr;
        EXPECT_EQ(Run(selected.Get()), c.opened);
        // Exactly one message in each case: the question or the notice, not one after the other.
        EXPECT_EQ(boxes.texts, std::vector<std::string>{c.message});
        EXPECT_EQ(boxes.styles, std::vector<UINT>{c.style});
        EXPECT_EQ(chosen, 0);
        // Neither a plain notice nor the answer No may start a recreation.
        EXPECT_EQ(numerics.calls, 0);
        EXPECT_FALSE(FindCorrectionTemplate(missing.Get(), PQ_BIAMP));
    }
}

TEST_F(OpenTemplatesTest, YesRecreatesTheSelectedSpeakersTemplateAndOpensIt)
{
    auto left = AddMeasurement(u"Left");
    auto c = AddCorrection(u"C1", left.Get());
    // With limits and crossover present the recreation has nothing to warn about, so the question
    // is the only text expected below.
    ASSERT_EQ(c->put_LimitData(FloatMatrix(5, 1, {300, 8, 20, -6, 0}, VT_R8)), S_OK);
    ASSERT_EQ(c->put_CrossoverData(FloatMatrix(2, 2, {2500, 0, 96, 0}, VT_R8)), S_OK);
    Assign(1, c.Get());
    boxes.answer = IDYES;
    // One run does it all: the question is answered with Yes, the template is made under its
    // composed name and then opened.
    EXPECT_EQ(Run(OutputOf(bank.Get(), 1).Get()),
              Names{u"Acme_Tower_Recreated_from Kwt_Config_Lounge"});
    EXPECT_EQ(boxes.texts, std::vector<std::string>{kNoTemplatesRecreate});
    ASSERT_EQ(list.Count(), 1);
    // The new template is in the list but not ticked. It was opened because it was made for the
    // selected speaker, not through the ticks.
    EXPECT_FALSE(list.IsTicked(0));
    // The correction is now found in it.
    const auto made = FindCorrectionTemplate(c.Get(), PQ_BIAMP);
    ASSERT_TRUE(made);
    EXPECT_EQ(NameOf(made.Get()), u"Acme_Tower_Recreated_from Kwt_Config_Lounge");
}

} // namespace
