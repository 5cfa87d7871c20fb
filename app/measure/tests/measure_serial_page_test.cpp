// The serial-number page of the speaker measurement wizard, driven without its window: the
// speakers it lists, its buttons, and the objects Next makes or finds in catalogue and project.
#include "measure/SpkrMeasureWizSNModel.h"

#include "SpeakerTestSupport.h"
#include "SpkrMeasureWizFixture.h"

#include "widgets/WizardModel.h"
#include "pelmo/TypeLibEnums.h"

#include <gtest/gtest.h>

namespace {

using speaker_test::NameOf;

// Takes the common collection interface so that one helper serves each collection in these tests.
// The -1 start keeps a failed call from passing as zero.
LONG CountOf(_Collection* collection)
{
    LONG count = -1;
    EXPECT_EQ(collection->get_Count(&count), S_OK);
    return count;
}

// The chosen sheet is the shared state: a test fills it as the earlier pages would, the page reads
// it on activation and on Next, and Next writes the objects found or made back into it. The
// reporters record warnings, view updates and button states in vectors in place of windows.
class SerialPageTest : public speaker_test::SpeakerFixture
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the speakers are fetched from the project it
        // provides. Fetching them here lets tests use the collection before any speaker exists.
        SpeakerFixture::SetUp();
        ASSERT_EQ(project->get_SpeakerEQs(speakers.Put()), S_OK);
        CSpkrMeasureWizSNModel::Reporters reporters;
        reporters.warning = [this](UINT id, const std::string&) { warnings.push_back(id); };
        reporters.updateViews = [this](UINT hint, IUnknown* collection) {
            // Checked inside the callback, so every view update this page sends is tested for its
            // hint, whichever test is running.
            EXPECT_EQ(hint, kHintCollectionGained);
            hints.emplace_back(collection);
        };
        reporters.setButtons = [this](unsigned buttons) { posted.push_back(buttons); };
        page = std::make_unique<CSpkrMeasureWizSNModel>(chosen, std::move(reporters));
    }
    com::ComPtr<IConfig> Config(LONG id)
    {
        // The PQ_ constant is passed straight in as the item index, so the tests depend on the
        // configurations being reachable by those values.
        com::ComPtr<IConfig> config;
        EXPECT_EQ(configs->get_Item(id, config.Put()), S_OK);
        return config;
    }
    // What the parameters page leaves for a new manufacturer and model.
    void ChooseNewModel(LONG configId)
    {
        // Null pointers together with the two names mean "still to be made". Clearing all five
        // keeps objects from an earlier step from being taken for the new model's.
        chosen.m_pManufacturer = nullptr;
        chosen.m_pModel = nullptr;
        chosen.m_pModelConfig = nullptr;
        chosen.m_pSpeakerEQ = nullptr;
        chosen.m_pSpkrEQConfig = nullptr;
        chosen.m_strNewManufacturer = "Newco";
        chosen.m_strNewModel = "N1";
        chosen.m_pConfig = Config(configId);
    }
    // All objects of the catalogue and the project, counted.
    LONG ObjectCount()
    {
        // Adds up five kinds: manufacturers, models, model configurations, speakers and speaker
        // configurations. Measurements are not counted, so differences in this total speak only of
        // those five.
        LONG count = CountOf(manufacturers.Get()) + CountOf(speakers.Get());
        for (const auto& maker_ : CollectionOf<IManufacturers, IManufacturer>(manufacturers)) {
            com::ComPtr<IModels> models_;
            EXPECT_EQ(maker_->get_Models(models_.Put()), S_OK);
            count += CountOf(models_.Get());
            for (const auto& model_ : CollectionOf<IModels, IModel>(models_)) {
                com::ComPtr<IModelConfigs> configs_;
                EXPECT_EQ(model_->get_ModelConfigs(configs_.Put()), S_OK);
                count += CountOf(configs_.Get());
            }
        }
        for (const auto& speaker_ : CollectionOf<ISpeakerEQs, ISpeakerEQ>(speakers)) {
            com::ComPtr<ISpkrEQConfigs> configs_;
            EXPECT_EQ(speaker_->get_SpkrEQConfigs(configs_.Put()), S_OK);
            count += CountOf(configs_.Get());
        }
        return count;
    }
    template <class C, class I> std::vector<com::ComPtr<I>> CollectionOf(const com::ComPtr<C>& c)
    {
        std::vector<com::ComPtr<I>> items;
        // These collections count from 1, so the last valid index is the count itself.
        for (LONG i = 1; i <= CountOf(c.Get()); ++i) {
            com::ComPtr<I> item;
            EXPECT_EQ(c->get_Item(i, item.Put()), S_OK);
            items.push_back(item);
        }
        return items;
    }

    FakeHost host;
    CSpkrMeasureWizModel chosen{host};
    std::unique_ptr<CSpkrMeasureWizSNModel> page;
    std::vector<UINT> warnings;
    std::vector<com::ComPtr<IUnknown>> hints;
    std::vector<unsigned> posted;
};

TEST_F(SerialPageTest, ANewManufacturerModelAndSerialMakeExactlyFiveObjects)
{
    ChooseNewModel(PQ_BIAMP);
    const LONG before = ObjectCount();
    page->OnSetActive(project.Get());
    // The model has only a name so far, so no speaker can belong to it yet.
    EXPECT_TRUE(page->Speakers().empty());
    page->OnSerialEdited("SN-0001");
    ASSERT_TRUE(page->OnWizardNext(project.Get(), library.Get()));
    // One of each counted kind: manufacturer, model, model configuration, speaker and speaker
    // configuration.
    EXPECT_EQ(ObjectCount(), before + 5);
    ASSERT_TRUE(chosen.m_pManufacturer && chosen.m_pModel && chosen.m_pModelConfig &&
                chosen.m_pSpeakerEQ && chosen.m_pSpkrEQConfig);
    EXPECT_EQ(NameOf(chosen.m_pManufacturer.Get()), u"Newco");
    EXPECT_EQ(NameOf(chosen.m_pModel.Get()), u"N1");
    EXPECT_EQ(NameOf(chosen.m_pModelConfig.Get()), u"Bi amp");
    EXPECT_EQ(NameOf(chosen.m_pSpeakerEQ.Get()), u"SN-0001");
    EXPECT_EQ(NameOf(chosen.m_pSpkrEQConfig.Get()), u"Bi amp");
    // Next clears the typed names once the objects exist; from then on the pointers in the sheet
    // carry the choice.
    EXPECT_TRUE(chosen.m_strNewModel.empty());
    EXPECT_TRUE(chosen.m_strSerialNo.empty());
    // The views hear of the new speaker and of its new configuration.
    ASSERT_EQ(hints.size(), 2u);
    // The speakers collection is announced before the collection of the new speaker's
    // configurations.
    EXPECT_TRUE(com::IsSameObject(hints[0].Get(), speakers.Get()));
    EXPECT_TRUE(warnings.empty());

    // Next again (Back, then Next) finds everything again and makes nothing.
    page->OnSetActive(project.Get());
    // The sheet now points to a real model, so activating the page again lists the speaker just
    // made for it.
    ASSERT_EQ(page->Speakers().size(), 1u);
    page->OnSerialEdited("SN-0001");
    ASSERT_TRUE(page->OnWizardNext(project.Get(), library.Get()));
    EXPECT_EQ(ObjectCount(), before + 5);
    // The vector is never emptied between the two runs, so a size still at 2 means that finding
    // existing objects sent no further update.
    EXPECT_EQ(hints.size(), 2u);
}

TEST_F(SerialPageTest, TheSameSerialInAnotherModelConfigurationReusesTheSpeaker)
{
    ChooseNewModel(PQ_BIAMP);
    page->OnSetActive(project.Get());
    page->OnSerialEdited("SN-0001");
    ASSERT_TRUE(page->OnWizardNext(project.Get(), library.Get()));
    // Kept for comparison, because each later Next writes the sheet's speaker pointer again.
    const com::ComPtr<ISpeakerEQ> first = chosen.m_pSpeakerEQ;
    const LONG speakerCount = CountOf(speakers.Get());

    struct Case
    {
        const char* way;
        bool typed;
    };
    // Typed again, or picked from the list, in single amp and then tri amp.
    const Case cases[] = {{"typed", true}, {"picked", false}};
    // Changes from single amp to tri amp at the end of the first pass, so the order of the rows
    // matters. The speaker starts with its bi-amp configuration and gains one per pass, which
    // gives 2 and then 3.
    LONG configId = PQ_SINGLEAMP;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        chosen.m_pConfig = Config(configId);
        chosen.m_pModelConfig = nullptr; // the model has no such configuration yet
        page->OnSetActive(project.Get());
        if (c.typed) {
            page->OnSerialEdited("SN-0001");
        } else {
            // Still one entry although the speaker now has two configurations: the list has a line
            // per speaker, and choosing another configuration does not hide it.
            ASSERT_EQ(page->Speakers().size(), 1u);
            page->OnSerialSelChange(0);
        }
        ASSERT_TRUE(page->OnWizardNext(project.Get(), library.Get()));
        // The same object and an unchanged speaker count together rule out a second speaker with
        // the same serial number.
        EXPECT_TRUE(com::IsSameObject(chosen.m_pSpeakerEQ.Get(), first.Get()));
        EXPECT_EQ(CountOf(speakers.Get()), speakerCount);
        com::ComPtr<ISpkrEQConfigs> configs_;
        ASSERT_EQ(first->get_SpkrEQConfigs(configs_.Put()), S_OK);
        EXPECT_EQ(CountOf(configs_.Get()), configId == PQ_SINGLEAMP ? 2 : 3);
        EXPECT_EQ(NameOf(chosen.m_pSpkrEQConfig.Get()),
                  configId == PQ_SINGLEAMP ? u"Single amp" : u"Tri amp");
        configId = PQ_TRIAMP;
    }
}

TEST_F(SerialPageTest, AListedSpeakerGetsASpeakerConfigurationForAnExistingModelConfiguration)
{
    AddSpeakerAndConfig(u"A-17", PQ_BIAMP);
    chosen.m_pManufacturer = maker;
    chosen.m_pModel = model;
    chosen.m_pConfig = Config(PQ_TRIAMP);
    chosen.m_pModelConfig = modelConfig[PQ_TRIAMP];
    const LONG before = ObjectCount();
    page->OnSetActive(project.Get());
    ASSERT_EQ(page->Speakers().size(), 1u);
    page->OnSerialSelChange(0);
    ASSERT_TRUE(page->OnWizardNext(project.Get(), library.Get()));
    // Manufacturer, model, model configuration and speaker all exist already, so the tri-amp
    // speaker configuration is the one thing left to make.
    EXPECT_EQ(ObjectCount(), before + 1);
    EXPECT_TRUE(com::IsSameObject(chosen.m_pSpeakerEQ.Get(), speaker.Get()));
    EXPECT_EQ(NameOf(chosen.m_pSpkrEQConfig.Get()), u"Tri amp");
    // The speaker of another model is not listed.
    chosen.m_pModel = otherModel;
    page->OnSetActive(project.Get());
    EXPECT_TRUE(page->Speakers().empty());
}

TEST_F(SerialPageTest, WhatARunAddedLeavesTheProjectWhenTheWizardClosesWithNothingMeasured)
{
    AddSpeakerAndConfig(u"A-17", PQ_BIAMP);
    // The two flags cover all four combinations. What a run made must go if nothing was measured,
    // and a speaker that was there before must stay in either case.
    struct Case
    {
        const char* name;
        bool listed;   // the listed speaker A-17 (a new configuration), else a new speaker
        bool measured; // a measurement was stored before the wizard closed
    };
    const Case cases[] = {
        {"new speaker, run failed", false, false},
        {"listed speaker, run failed", true, false},
        {"new speaker, measured", false, true},
        {"listed speaker, measured", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counted again in each pass, because the measured rows leave their objects behind. After
        // the third row the project still holds SN-NEW, so fixed totals would be wrong for the
        // fourth.
        const LONG speakersBefore = CountOf(speakers.Get());
        const LONG configsBefore = CountOf(speakerConfigs.Get());
        std::vector<com::ComPtr<IUnknown>> changed;
        {
            // A sheet of its own in an inner scope, so it is destroyed before the final counts.
            // These therefore cover both the explicit removal and whatever the sheet does as it
            // goes.
            CSpkrMeasureWizModel run(host);
            run.m_pManufacturer = maker;
            run.m_pModel = model;
            run.m_pConfig = Config(PQ_TRIAMP);
            run.m_pModelConfig = modelConfig[PQ_TRIAMP];
            // Runs without any reporters, so activation, editing and Next have to work with the
            // callbacks unset.
            CSpkrMeasureWizSNModel serial(run, {});
            serial.OnSetActive(project.Get());
            if (c.listed) {
                // Only asks for a non-empty list, since by the last row SN-NEW is listed for the
                // same model too. A-17 is still expected first, which the next check confirms
                // before index 0 is picked.
                ASSERT_FALSE(serial.Speakers().empty());
                ASSERT_EQ(serial.Speakers()[0].name, "A-17"); // listed by name
                serial.OnSerialSelChange(0);
            } else {
                serial.OnSerialEdited("SN-NEW");
            }
            ASSERT_TRUE(serial.OnWizardNext(project.Get(), library.Get()));
            ASSERT_TRUE(run.m_pSpkrEQConfig);
            EXPECT_EQ(CountOf(speakers.Get()), speakersBefore + (c.listed ? 0 : 1));
            if (c.measured) {
                com::ComPtr<IMeasurements> stored;
                com::ComPtr<IMeasurement> measurement;
                ASSERT_EQ(run.m_pSpkrEQConfig->get_Measurements(stored.Put()), S_OK);
                // The measurement is stored without an experiment; being in the configuration's
                // collection is enough to keep what the run made.
                ASSERT_EQ(stored->Add(com::ComBstr(u"Arc 5.1"), nullptr, measurement.Put()), S_OK);
            }
            // The window does this as it closes; the sheet again as it goes.
            changed = run.RemoveUnmeasured();
        }
        // Applies to whatever the run added. A new speaker shows in the speaker count, whereas a
        // listed one gains a configuration in speakerConfigs, which holds A-17's configurations
        // and so does not change for a new speaker.
        const LONG kept = c.measured ? 1 : 0;
        EXPECT_EQ(CountOf(speakers.Get()), speakersBefore + (c.listed ? 0 : kept));
        EXPECT_EQ(CountOf(speakerConfigs.Get()), configsBefore + (c.listed ? kept : 0));
        // The result names the collections that lost something: none after a measurement, one when
        // a configuration leaves a listed speaker, two when a new speaker goes as well. In that
        // last case the project's speakers come last.
        EXPECT_EQ(changed.size(), c.measured ? 0u : c.listed ? 1u : 2u);
        if (!c.measured && !c.listed) {
            EXPECT_TRUE(com::IsSameObject(changed.back().Get(), speakers.Get()));
        }
    }
}

TEST_F(SerialPageTest, BlanksKeepNextDisabledAndEachStateIsPostedOnce)
{
    ChooseNewModel(PQ_BIAMP);
    page->OnSetActive(project.Get());
    EXPECT_EQ(page->Buttons(), PSWIZB_BACK);
    // Spaces, an empty text and a tab all count as no serial number, so Next stays off.
    for (const char* text : {"   ", "", " \t "}) {
        page->OnSerialEdited(text);
        EXPECT_EQ(page->Buttons(), PSWIZB_BACK) << '"' << text << '"';
    }
    page->OnSerialEdited(" X ");
    // The blanks around the text are dropped, so what is kept is the bare serial number.
    EXPECT_EQ(page->SerialText(), "X");
    page->OnSerialEdited("XY");
    page->OnSerialKillFocus();
    // Activation posts Back, the three blank texts change nothing, and " X " posts Back with Next.
    // "XY" and the loss of focus leave the state as it was, so two entries are all there should
    // be.
    EXPECT_EQ(posted, (std::vector<unsigned>{PSWIZB_BACK, PSWIZB_BACK | PSWIZB_NEXT}));
    // A name longer than the field holds keeps the page.
    page->OnSerialEdited(std::string(kSerialMaxLength + 1, 'a'));
    // One character over the limit is refused on Next, not while typing, and the check below shows
    // that no speaker was made.
    EXPECT_FALSE(page->OnWizardNext(project.Get(), library.Get()));
    EXPECT_EQ(CountOf(speakers.Get()), 0);
}

TEST_F(SerialPageTest, AFailureWhileMakingObjectsKeepsThePage)
{
    // Without a configuration the model configuration cannot be made.
    chosen.m_pManufacturer = maker;
    // A new model name under an existing manufacturer, with the configuration pointer left unset,
    // lets Next get as far as making objects before it fails.
    chosen.m_strNewModel = "N2";
    int comErrors = 0;
    CSpkrMeasureWizSNModel::Reporters reporters;
    reporters.comError = [&](const _com_error&) { ++comErrors; };
    // A second page on the same sheet, because the fixture's own page has no COM error reporter to
    // count with.
    CSpkrMeasureWizSNModel failing(chosen, std::move(reporters));
    failing.OnSetActive(project.Get());
    failing.OnSerialEdited("SN-9");
    EXPECT_FALSE(failing.OnWizardNext(project.Get(), library.Get()));
    EXPECT_EQ(comErrors, 1);
    // The failure is reported once and the project gains no speaker. The catalogue is not checked
    // here.
    EXPECT_EQ(CountOf(speakers.Get()), 0);
}

} // namespace
