// The measurement links of experiments and of calibration templates: the located link pattern
// as both classes follow it, and where they differ (Scale, the display text, the dependent
// link, the removal of a link whose measurement is gone).
#include "ClassTestSupport.h"

#include "pelmo/ClassMap.h"
#include "pelmo/MemoryStream.h"
#include "pelmo/Timestamp.h"
#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/DesignInterfaces.h"
#include "pelmo/classes/ExpMeasureLink.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"
#include "pelmo/classes/SpkrMeasureLink.h"

#include "com/EnumVariant.h"
#include "win/Registry.h"

using namespace class_test;

namespace {

// The value is exact in binary, so the eight bytes it takes in a stream can be compared as they
// are.
constexpr DATE kMeasured = 45123.75; // 2023-07-16 18:00

// Asks for the name through _Collectable, so links and measurements go through the same helper and
// their names can be compared directly.
std::u16string NameOf(IUnknown* object)
{
    com::ComBstr name;
    auto item = com::QueryAs<_Collectable>(object);
    EXPECT_TRUE(item);
    if (item) {
        EXPECT_EQ(item->get_Name(name.Put()), S_OK);
    }
    return std::u16string(name.View());
}

// The count starts at -1, so a call that fails without writing it cannot be mistaken for an empty
// collection.
LONG CountOf(IUnknown* collection)
{
    LONG count = -1;
    EXPECT_EQ(com::QueryAs<_Collection>(collection)->get_Count(&count), S_OK);
    return count;
}

// Starts at -1 for the same reason as CountOf: the tests expect 0 locks, and an unwritten result
// must not pass for that.
LONG LocksOf(IUnknown* object)
{
    LONG locks = -1;
    EXPECT_EQ(com::QueryAs<_Collectable>(object)->get_Locks(&locks), S_OK);
    return locks;
}

// Looks the interfaces up in the class map by object id and stops at the first one that is not
// registered. SetUp asks this before it builds a tree, because LinkTree needs the classes.
bool AllClassesPresent()
{
    for (const IID& iid :
         {IID_ISpeakerEQs, IID_ISpkrEQConfigs, IID_IMeasurements, IID_IManufacturers, IID_IModels,
          IID_IModelConfigs, IID_IExperiments, IID_ISpkrEQDesigns})
        if (!ClassMap::Get().Find(ToObjectId(iid)))
            return false;
    return true;
}

// A project with one speaker "Front" of one configuration holding three measurements, and a
// specifications library for its model.
class LinkTree
{
public:
    // The order matters: the specifications supply the model and its configuration, the speaker is
    // added with that model, and the speaker's configuration with the model configuration. A
    // failed step is recorded without stopping the constructor, so the first failure reported is
    // the one to look at.
    LinkTree()
    {
        specifications = NewSpecifications();
        project = NewProject();
        const auto [model, modelConfig] = AddMakerModel(specifications.Get());

        com::ComPtr<ISpeakerEQs> speakers;
        com::ComPtr<ISpkrEQConfigs> configsOfSpeaker;
        EXPECT_EQ(project->get_SpeakerEQs(speakers.Put()), S_OK);
        EXPECT_EQ(speakers->Add(com::ComBstr(u"Front"), model.Get(), speaker.Put()), S_OK);
        EXPECT_EQ(speaker->get_SpkrEQConfigs(configsOfSpeaker.Put()), S_OK);
        EXPECT_EQ(configsOfSpeaker->Add(modelConfig.Get(), config.Put()), S_OK);
        EXPECT_EQ(config->get_Measurements(measurements.Put()), S_OK);
        for (const char16_t* name : {u"Woofer", u"Tweeter", u"Mid"}) {
            com::ComPtr<IMeasurement> measurement;
            EXPECT_EQ(measurements->Add(com::ComBstr(name), nullptr, measurement.Put()), S_OK);
            // A fixed time makes the display name predictable, since a link shows its
            // measurement's time there.
            EXPECT_EQ(measurement->put_Timestamp(kMeasured), S_OK);
            measured.push_back(measurement);
        }
    }

    // The measurements of a reopened project, in order.
    static std::vector<com::ComPtr<IMeasurement>> MeasurementsOf(IProject* root)
    {
        // Walks down the first speaker and its first configuration, which is enough for the tree
        // the constructor builds. The project must hold at least one of each.
        com::ComPtr<ISpeakerEQs> speakers;
        com::ComPtr<ISpeakerEQ> first;
        com::ComPtr<ISpkrEQConfigs> configs;
        com::ComPtr<ISpkrEQConfig> config;
        com::ComPtr<IMeasurements> list;
        EXPECT_EQ(root->get_SpeakerEQs(speakers.Put()), S_OK);
        EXPECT_EQ(speakers->get_Item(1, first.Put()), S_OK);
        EXPECT_EQ(first->get_SpkrEQConfigs(configs.Put()), S_OK);
        EXPECT_EQ(configs->get_Item(1, config.Put()), S_OK);
        EXPECT_EQ(config->get_Measurements(list.Put()), S_OK);
        std::vector<com::ComPtr<IMeasurement>> found;
        // Collection items count from 1 and the returned vector from 0, so item 2, "Tweeter", ends
        // up at found[1].
        for (LONG i = 1; i <= CountOf(list.Get()); ++i) {
            com::ComPtr<IMeasurement> measurement;
            EXPECT_EQ(list->get_Item(i, measurement.Put()), S_OK);
            found.push_back(measurement);
        }
        return found;
    }

    com::ComPtr<ISpecifications> specifications;
    com::ComPtr<IProject> project;
    com::ComPtr<ISpeakerEQ> speaker;
    com::ComPtr<ISpkrEQConfig> config;
    com::ComPtr<IMeasurements> measurements;
    // These references keep a measurement alive after it is removed from its collection, so a test
    // can still compare it with a link's target. measured[0] is collection item 1.
    std::vector<com::ComPtr<IMeasurement>> measured;
};

// The experiment's links.
struct ExperimentLinks
{
    using Links = IExpMeasureLinks;
    using Link = IExpMeasureLink;
    // The first 32 bits of a stored link. By the labels in ScaleOfEachStoredVersion this word
    // stands for version 1, and the template's 0x80010002 for version 2.
    static constexpr DWORD kVersionWord = 0x80010001;
    // Tested with if constexpr, so that the calls to put_Scale and get_Scale are not compiled for
    // a link interface without them.
    static constexpr bool kHasScale = false;
    // Whether Remove succeeds on a link whose measurement has left its collection. Where it is
    // false, Remove returns IDS_E_ORPHANED and the count stays the same.
    static constexpr bool kRemovableWhileDangling = false;
    // The number of entries the link's dependent links enumerator yields: none here, and one for a
    // template's link, namely its measurement.
    static constexpr LONG kDependentLinks = 0;
    // Passed to FormatTimestamp when the expected display name is built. The two kinds format the
    // same time with different flags.
    static constexpr LONG kDateFlags = -1;
    // The collection's name once UseTypeLibNames is set. Without the switch both kinds answer
    // "MEASUREMENTS".
    static constexpr char16_t kTypeLibName[] = u"ExpMeasureLinks";

    // The links of a new experiment of `root`.
    static com::ComPtr<Links> Make(IProject* root, const char16_t* name)
    {
        com::ComPtr<IExperiments> experiments;
        com::ComPtr<IExperiment> experiment;
        com::ComPtr<Links> links;
        EXPECT_EQ(root->get_Experiments(experiments.Put()), S_OK);
        EXPECT_EQ(experiments->Add(com::ComBstr(name), experiment.Put()), S_OK);
        EXPECT_EQ(experiment->get_ExpMeasureLinks(links.Put()), S_OK);
        return links;
    }
    // The first one's links in a reopened project.
    static HRESULT First(IProject* root, com::ComPtr<Links>* links)
    {
        com::ComPtr<IExperiments> experiments;
        com::ComPtr<IExperiment> experiment;
        EXPECT_EQ(root->get_Experiments(experiments.Put()), S_OK);
        EXPECT_EQ(experiments->get_Item(1, experiment.Put()), S_OK);
        return experiment->get_ExpMeasureLinks(links->Put());
    }
};

// A calibration template's links.
struct TemplateLinks
{
    using Links = ISpkrMeasureLinks;
    using Link = ISpkrMeasureLink;
    static constexpr DWORD kVersionWord = 0x80010002;
    static constexpr bool kHasScale = true;
    static constexpr bool kRemovableWhileDangling = true;
    static constexpr LONG kDependentLinks = 1;
    static constexpr LONG kDateFlags = DATE_SHORTDATE;
    static constexpr char16_t kTypeLibName[] = u"SpkrMeasureLinks";

    // Adds a design to the first crossover without creating that crossover, so it relies on a new
    // project already having one.
    static com::ComPtr<Links> Make(IProject* root, const char16_t* name)
    {
        com::ComPtr<ICrossoverConfigs> crossovers;
        com::ComPtr<ICrossoverConfig> crossover;
        com::ComPtr<ISpkrEQDesigns> designs;
        com::ComPtr<ISpkrEQDesign> design;
        com::ComPtr<Links> links;
        EXPECT_EQ(root->get_CrossoverConfigs(crossovers.Put()), S_OK);
        EXPECT_EQ(crossovers->get_Item(1, crossover.Put()), S_OK);
        EXPECT_EQ(crossover->get_SpkrEQDesigns(designs.Put()), S_OK);
        EXPECT_EQ(designs->Add(com::ComBstr(name), design.Put()), S_OK);
        EXPECT_EQ(design->get_SpkrMeasureLinks(links.Put()), S_OK);
        return links;
    }
    static HRESULT First(IProject* root, com::ComPtr<Links>* links)
    {
        com::ComPtr<ICrossoverConfigs> crossovers;
        com::ComPtr<ICrossoverConfig> crossover;
        com::ComPtr<ISpkrEQDesigns> designs;
        com::ComPtr<ISpkrEQDesign> design;
        EXPECT_EQ(root->get_CrossoverConfigs(crossovers.Put()), S_OK);
        EXPECT_EQ(crossovers->get_Item(1, crossover.Put()), S_OK);
        EXPECT_EQ(crossover->get_SpkrEQDesigns(designs.Put()), S_OK);
        EXPECT_EQ(designs->get_Item(1, design.Put()), S_OK);
        // This result is returned rather than expected to be S_OK, because a link record that
        // cannot be read surfaces here as a failure. ScaleOfEachStoredVersion depends on that.
        return design->get_SpkrMeasureLinks(links->Put());
    }
};

// Runs the same tests against both kinds of link. Kind supplies the interfaces, the way to reach a
// collection and the constants for the points where the kinds differ. A further kind needs a
// struct with the same members and an entry in LinkKinds.
template <class Kind> class MeasureLinksTest : public ::testing::Test
{
protected:
    using Links = typename Kind::Links;
    using Link = typename Kind::Link;

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test reaches the tree
        // while it is still empty.
        if (!AllClassesPresent())
            FAIL() << "the speaker, catalogue or design classes are not in the module";
        // The tree is optional so that it is built only after the class check, not together with
        // the fixture.
        tree.emplace();
        links = Kind::Make(tree->project.Get(), u"First");
        ASSERT_TRUE(links);
        // Advised last, so that the recorder does not hear the events of building the tree and the
        // collection. The first Take then returns just what the test itself caused.
        events.Advise(tree->project.Get());
    }

    com::ComPtr<Link> Add(IMeasurement* measurement)
    {
        com::ComPtr<Link> link;
        EXPECT_EQ(links->Add(measurement, link.Put()), S_OK);
        return link;
    }
    com::ComPtr<Link> ItemOf(Links* list, LONG index)
    {
        com::ComPtr<Link> link;
        EXPECT_EQ(list->get_Item(index, link.Put()), S_OK);
        return link;
    }
    com::ComPtr<IMeasurement> TargetOf(Link* link)
    {
        com::ComPtr<IMeasurement> target;
        EXPECT_EQ(link->get_Measurement(target.Put()), S_OK);
        return target;
    }
    // Closes the project after saving, so that the caller can read or rewrite the file's streams
    // or open it in another project. Anything needed from the live objects, such as their ids,
    // should be read before this call.
    fs::path Save(const std::string& name)
    {
        EXPECT_EQ(tree->project->SaveFileAs(folder.File(name)), S_OK);
        EXPECT_EQ(tree->project->CloseFile(), S_OK);
        return folder.Path() / name;
    }
    // Opens the file in a new project object, so what the test finds there was loaded from the
    // file and not left over in memory.
    com::ComPtr<IProject> Reopen(const std::string& name)
    {
        auto reopened = NewProject();
        EXPECT_EQ(reopened->OpenFile(folder.File(name)), S_OK);
        return reopened;
    }
    // Counts from 0, unlike the collections: Measured(0) is the measurement that Remove(1) takes
    // out. The pointer is borrowed from the tree.
    IMeasurement* Measured(std::size_t i) { return tree->measured[i].Get(); }

    // Members are destroyed in reverse order: the recorder first, then the links and the tree, and
    // the folder only after the project that may have saved into it.
    TempFolder folder;
    std::optional<LinkTree> tree;
    com::ComPtr<Links> links;
    EventRecorder events;
};

using LinkKinds = ::testing::Types<ExperimentLinks, TemplateLinks>;
TYPED_TEST_SUITE(MeasureLinksTest, LinkKinds);

} // namespace

TYPED_TEST(MeasureLinksTest, AddLinksWithoutLockingTheMeasurement)
{
    auto link = this->Add(this->Measured(0));
    ASSERT_TRUE(link);
    EXPECT_TRUE(com::IsSameObject(this->TargetOf(link.Get()).Get(), this->Measured(0)));
    EXPECT_EQ(NameOf(link.Get()), u"Woofer");
    // A link does not count as a lock on its measurement, which is why the removal at the end of
    // this test succeeds.
    EXPECT_EQ(LocksOf(this->Measured(0)), 0);

    // The link's own creation, then the collection's.
    const auto heard = this->events.Take();
    const std::vector<std::pair<DISPID, LONG>> expected = {
        {DISPID_ItemChanged, PQ_EV_CREATE}, {DISPID_CollectionChanged, PQ_EV_CREATE}};
    EXPECT_EQ(heard, expected);

    LONG isLink = 0;
    EXPECT_EQ(link->get_IsLink(&isLink), S_OK);
    EXPECT_EQ(isLink, 1);
    // A null result pointer is accepted here, whereas get_Measurement, get_DisplayName and
    // get_LinkDispatch answer E_POINTER.
    EXPECT_EQ(link->get_IsLink(nullptr), S_OK);
    com::ComVariant target;
    EXPECT_EQ(link->get_LinkDispatch(&target), S_OK);
    ASSERT_EQ(V_VT(&target), VT_DISPATCH);
    EXPECT_TRUE(com::IsSameObject(V_DISPATCH(&target), this->Measured(0)));

    // The collection finds the link by its measurement's name.
    com::ComVariant found;
    // The lookup ignores case: "woofer" finds the link to "Woofer".
    EXPECT_EQ(this->links->FindName(com::ComBstr(u"woofer"), &found), S_OK);
    ASSERT_EQ(V_VT(&found), VT_DISPATCH);
    EXPECT_TRUE(com::IsSameObject(V_DISPATCH(&found), link.Get()));

    // A measurement with a link can still be removed.
    EXPECT_EQ(this->tree->measurements->Remove(1), S_OK);
}

TYPED_TEST(MeasureLinksTest, AddRefusesDuplicatesOtherProjectsAndNulls)
{
    this->Add(this->Measured(0));
    com::ComPtr<typename TypeParam::Link> again;
    // The duplicate is refused within this one collection only, and the refusal is reported as a
    // duplicate name, because a link goes by the name of its measurement.
    EXPECT_EQ(this->links->Add(this->Measured(0), again.Put()),
              PelmoErrorResult(IDS_E_DUPLICATENAME));
    EXPECT_EQ(ErrorText(), u"An item with that name already exists in the collection");
    EXPECT_EQ(CountOf(this->links.Get()), 1);
    // Another collection may link it too.
    auto others = TypeParam::Make(this->tree->project.Get(), u"Second");
    com::ComPtr<typename TypeParam::Link> elsewhere;
    EXPECT_EQ(others->Add(this->Measured(0), elsewhere.Put()), S_OK);

    // A second tree has its own project, so its measurement is a valid object that belongs to a
    // different file.
    LinkTree other;
    EXPECT_EQ(this->links->Add(other.measured[0].Get(), again.Put()),
              PelmoErrorResult(IDS_E_OTHERFILE));
    EXPECT_EQ(ErrorText(), u"The object is located in a different project file.\n"
                           u"Use copy/paste to transfer data between projects.");
    EXPECT_EQ(this->links->Add(nullptr, again.Put()), E_POINTER);
    // Measured(1) is not linked yet, so the count of 1 below also shows that a call without a
    // result pointer adds nothing.
    EXPECT_EQ(this->links->Add(this->Measured(1), nullptr), E_POINTER);
    EXPECT_EQ(CountOf(this->links.Get()), 1);
}

TYPED_TEST(MeasureLinksTest, PutRetargetsWithAPlainNotice)
{
    auto link = this->Add(this->Measured(0));
    // Drops the events of Add, so that the comparison below sees only those of put_Measurement.
    this->events.Take();
    EXPECT_EQ(link->put_Measurement(this->Measured(1)), S_OK);
    EXPECT_TRUE(com::IsSameObject(this->TargetOf(link.Get()).Get(), this->Measured(1)));
    const std::vector<std::pair<DISPID, LONG>> expected = {{DISPID_ItemChanged, PQ_EV_DEFAULT}};
    EXPECT_EQ(this->events.Take(), expected);
    EXPECT_EQ(LocksOf(this->Measured(0)), 0);
    EXPECT_EQ(LocksOf(this->Measured(1)), 0);

    LinkTree other;
    EXPECT_EQ(link->put_Measurement(other.measured[0].Get()), PelmoErrorResult(IDS_E_OTHERFILE));
    EXPECT_EQ(link->put_Measurement(nullptr), E_POINTER);
    // The two refused calls leave the earlier target in place: the link still leads to
    // Measured(1).
    EXPECT_TRUE(com::IsSameObject(this->TargetOf(link.Get()).Get(), this->Measured(1)));
    EXPECT_EQ(link->get_Measurement(nullptr), E_POINTER);
}

TYPED_TEST(MeasureLinksTest, RenamingALinkRenamesItsMeasurement)
{
    auto link = this->Add(this->Measured(0));
    this->events.Take();
    EXPECT_EQ(link->put_Name(com::ComBstr(u"Bass")), S_OK);
    EXPECT_EQ(NameOf(this->Measured(0)), u"Bass");
    EXPECT_EQ(NameOf(link.Get()), u"Bass");
    // One rename gives two notices of the same kind. The recorded pairs hold the event id and its
    // reason but not the sender, so the two cannot be told apart here.
    const std::vector<std::pair<DISPID, LONG>> expected = {{DISPID_ItemChanged, PQ_EV_NAME_CHANGE},
                                                           {DISPID_ItemChanged, PQ_EV_NAME_CHANGE}};
    EXPECT_EQ(this->events.Take(), expected);
}

TYPED_TEST(MeasureLinksTest, DisplayNameNamesSpeakerMeasurementAndTime)
{
    auto link = this->Add(this->Measured(0));
    com::ComBstr display;
    EXPECT_EQ(link->get_DisplayName(display.Put()), S_OK);
    // The time is the measurement's, not the link's own, which is left at its creation time here.
    // Using the formatter for the expected text keeps the test independent of the machine's date
    // format.
    const std::u16string expected =
        u"Front/Woofer (" + FormatTimestamp(kMeasured, TypeParam::kDateFlags, 0) + u")";
    EXPECT_EQ(display.View(), expected);
    EXPECT_EQ(link->get_DisplayName(nullptr), E_POINTER);
}

TYPED_TEST(MeasureLinksTest, StreamNamesTheMeasurementThroughItsAncestors)
{
    // The second measurement is linked on purpose: a reopened link that simply took the first one
    // would fail the identity check below.
    auto link = this->Add(this->Measured(1));
    // Replaces the link's creation time with a known one, because the link's own timestamp is part
    // of the stream.
    ASSERT_EQ(link->put_Timestamp(kMeasured), S_OK);
    if constexpr (TypeParam::kHasScale) {
        // Differs from the default of 1 and is exact in binary, so reading it back proves it was
        // stored.
        ASSERT_EQ(link->put_Scale(0.5f), S_OK);
    }
    com::ComBstr speakerId, configId, measurementId;
    ASSERT_EQ(this->tree->speaker->get_ID(speakerId.Put()), S_OK);
    ASSERT_EQ(this->tree->config->get_ID(configId.Put()), S_OK);
    ASSERT_EQ(this->Measured(1)->get_ID(measurementId.Put()), S_OK);
    const fs::path file = this->Save("links.pqp");

    HRESULT hr = E_FAIL;
    const auto stream = ReadObjectStream(file, link.Get(), &hr);
    ASSERT_EQ(hr, S_OK);
    Bytes expected;
    // The layout is the version word, the link's timestamp, the name, and a 16-bit 1 meaning that
    // a target follows. Then come the ids of speaker, configuration and measurement, outermost
    // first, and for a template's link the scale at the very end. A link without a target has 0 in
    // place of the 1, and nothing after it.
    expected.U32(TypeParam::kVersionWord).F64(kMeasured).Text(u"Tweeter").U16(1);
    expected.Text(speakerId.View()).Text(configId.View()).Text(measurementId.View());
    if constexpr (TypeParam::kHasScale)
        expected.F32(0.5f);
    EXPECT_EQ(stream, expected.Get());

    auto reopened = this->Reopen("links.pqp");
    com::ComPtr<typename TypeParam::Links> again;
    ASSERT_EQ(TypeParam::First(reopened.Get(), &again), S_OK);
    ASSERT_EQ(CountOf(again.Get()), 1);
    auto relinked = this->ItemOf(again.Get(), 1);
    const auto measurements = LinkTree::MeasurementsOf(reopened.Get());
    ASSERT_EQ(measurements.size(), 3u);
    // The ids have to resolve to the very object the reopened project holds, not to a copy with
    // the same name.
    EXPECT_TRUE(com::IsSameObject(this->TargetOf(relinked.Get()).Get(), measurements[1].Get()));
    EXPECT_EQ(NameOf(relinked.Get()), u"Tweeter");
    if constexpr (TypeParam::kHasScale) {
        FLOAT scale = 0;
        EXPECT_EQ(relinked->get_Scale(&scale), S_OK);
        EXPECT_EQ(scale, 0.5f);
    }
}

TYPED_TEST(MeasureLinksTest, ReopeningDropsLinksWhoseMeasurementWasDeleted)
{
    for (std::size_t i = 0; i < 3; ++i)
        this->Add(this->Measured(i));
    this->Save("purge.pqp");
    // Deleted and saved again without touching the links: their records still name them.
    {
        // The block releases this project before the file is opened a second time.
        auto reopened = this->Reopen("purge.pqp");
        com::ComPtr<IMeasurements> measurements;
        auto list = LinkTree::MeasurementsOf(reopened.Get());
        ASSERT_EQ(list[0]->get_Parent(measurements.Put()), S_OK);
        // Gives up the test's own references, so that they do not hold the measurements while
        // these are removed.
        list.clear();
        // Removed from the back, so that index 2 still means the second measurement. Of the three
        // only "Woofer" stays.
        EXPECT_EQ(measurements->Remove(3), S_OK);
        EXPECT_EQ(measurements->Remove(2), S_OK);
        EXPECT_EQ(reopened->SaveFile(), S_OK);
        EXPECT_EQ(reopened->CloseFile(), S_OK);
    }
    auto reopened = this->Reopen("purge.pqp");
    com::ComPtr<typename TypeParam::Links> again;
    ASSERT_EQ(TypeParam::First(reopened.Get(), &again), S_OK);
    // Three links were saved, and two of them name ids that no longer resolve. Those two are
    // dropped on loading and the collection still opens with S_OK.
    ASSERT_EQ(CountOf(again.Get()), 1);
    EXPECT_EQ(NameOf(this->ItemOf(again.Get(), 1).Get()), u"Woofer");
}

TYPED_TEST(MeasureLinksTest, LinkToARemovedMeasurementDangles)
{
    auto link = this->Add(this->Measured(0));
    EXPECT_EQ(this->tree->measurements->Remove(1), S_OK);
    // Still held, but its ancestors are gone.
    EXPECT_TRUE(com::IsSameObject(this->TargetOf(link.Get()).Get(), this->Measured(0)));
    EXPECT_EQ(NameOf(link.Get()), u"Woofer");
    com::ComBstr display;
    // The display name needs the speaker above the measurement and fails without it, while the
    // plain name comes from the measurement itself and still works.
    EXPECT_EQ(link->get_DisplayName(display.Put()), PelmoErrorResult(IDS_E_ORPHANED));

    // The project can still be saved; the link is stored without its target.
    ASSERT_EQ(this->tree->project->SaveFileAs(this->folder.File("dangling.pqp")), S_OK);

    if constexpr (TypeParam::kRemovableWhileDangling) {
        EXPECT_EQ(this->links->Remove(1), S_OK);
        EXPECT_EQ(CountOf(this->links.Get()), 0);
    } else {
        EXPECT_EQ(this->links->Remove(1), PelmoErrorResult(IDS_E_ORPHANED));
        EXPECT_EQ(CountOf(this->links.Get()), 1);
    }
    // The file was saved before the Remove above, so the link's stream is still in it for both
    // kinds.
    ASSERT_EQ(this->tree->project->CloseFile(), S_OK);
    HRESULT hr = E_FAIL;
    const auto stream = ReadObjectStream(this->folder.Path() / "dangling.pqp", link.Get(), &hr);
    ASSERT_EQ(hr, S_OK);
    ASSERT_GE(stream.size(), 2u);
    // The stream ends with the 16-bit 0 for no target. For a template's link this also shows that
    // no scale follows: a scale of 1.0 would end the stream with the bytes 80 3F.
    EXPECT_EQ(std::vector<BYTE>(stream.end() - 2, stream.end()), (std::vector<BYTE>{0, 0}));
    auto reopened = this->Reopen("dangling.pqp");
    com::ComPtr<typename TypeParam::Links> again;
    ASSERT_EQ(TypeParam::First(reopened.Get(), &again), S_OK);
    // A link stored without a target does not come back, so what could not be removed while
    // dangling is gone after reopening.
    EXPECT_EQ(CountOf(again.Get()), 0);
}

TYPED_TEST(MeasureLinksTest, DependentLinksAndErrorInfo)
{
    auto link = this->Add(this->Measured(0));
    com::ComPtr<IUnknown> enumUnknown;
    ASSERT_EQ(link->get_NewDependentLinksEnum(enumUnknown.Put()), S_OK);
    auto dependents = com::QueryAs<IEnumVARIANT>(enumUnknown.Get());
    ASSERT_TRUE(dependents);
    std::vector<com::ComVariant> seen;
    com::ComVariant entry;
    // Next returns S_OK only while it delivers the one entry asked for, and S_FALSE at the end.
    // The entry is cleared each time because Next overwrites the variant without releasing what it
    // held.
    while (dependents->Next(1, &entry, nullptr) == S_OK) {
        seen.push_back(entry);
        VariantClear(&entry);
    }
    ASSERT_EQ(static_cast<LONG>(seen.size()), TypeParam::kDependentLinks);
    if (!seen.empty()) {
        ASSERT_EQ(V_VT(&seen[0]), VT_DISPATCH);
        EXPECT_TRUE(com::IsSameObject(V_DISPATCH(&seen[0]), this->Measured(0)));
    }

    auto support = com::QueryAs<ISupportErrorInfo>(link.Get());
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(TypeParam::Link::iid), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID__Collectable), S_OK);
    // The counter-check: the link refers to a measurement but does not report errors for that
    // interface.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IMeasurement), S_FALSE);
    auto listSupport = com::QueryAs<ISupportErrorInfo>(this->links.Get());
    EXPECT_EQ(listSupport->InterfaceSupportsErrorInfo(TypeParam::Links::iid), S_OK);
    EXPECT_EQ(listSupport->InterfaceSupportsErrorInfo(IID__Collection), S_OK);

    com::ComBstr name;
    EXPECT_EQ(this->links->get_Name(name.Put()), S_OK);
    EXPECT_EQ(name.View(), u"MEASUREMENTS");
}

// Outside a tree: a link that has no target.
template <class TLink> void ExpectLinkWithoutTarget()
{
    // Creates the link directly from its class instead of through a collection, so it has neither
    // parent nor target. The function returns void because the ASSERT macros need that, and a
    // failed one ends only this helper, not the calling test.
    typename TLink::ClassInterface* raw = nullptr;
    ASSERT_EQ(TLink::CreateInstance(TLink::ClassInterfaceId(), reinterpret_cast<void**>(&raw)),
              S_OK);
    com::ComPtr<typename TLink::ClassInterface> link;
    // Takes over the reference that CreateInstance returned, without adding another.
    link.Attach(raw);
    com::ComPtr<IMeasurement> target;
    // S_FALSE counts as success in COM, so a caller has to check the pointer as well, not just
    // SUCCEEDED.
    EXPECT_EQ(link->get_Measurement(target.Put()), S_FALSE);
    EXPECT_FALSE(target);
    com::ComVariant dispatch;
    EXPECT_EQ(link->get_LinkDispatch(&dispatch), S_FALSE);
    EXPECT_EQ(V_VT(&dispatch), VT_EMPTY);
    EXPECT_EQ(link->get_LinkDispatch(nullptr), E_POINTER);
    EXPECT_EQ(NameOf(link.Get()), u"Empty");
    com::ComBstr display;
    EXPECT_EQ(link->get_DisplayName(display.Put()), S_OK);
    // The display name is in lower case, unlike the name "Empty" above.
    EXPECT_EQ(display.View(), u"empty");
    LONG isLink = 0;
    EXPECT_EQ(link->get_IsLink(&isLink), S_OK);
    EXPECT_EQ(isLink, 1);
    DATE made = 0;
    EXPECT_EQ(link->get_Timestamp(&made), S_OK);
    // A new link is stamped with the current local time. Dates count in days, so 1.0 / 24 allows a
    // difference of one hour.
    EXPECT_NEAR(made, CurrentLocalDate(), 1.0 / 24);

    com::ComPtr<IStream> stream;
    ASSERT_EQ(CreateMemoryStream(nullptr, false, stream.Put()), S_OK);
    EXPECT_EQ(static_cast<TLink*>(link.Get())->Save(stream.Get()), S_OK);
    // The whole stream is the 16-bit 0: without a target there is no version word, timestamp or
    // name in front of it.
    EXPECT_EQ(*MemoryStreamBlock(stream.Get()), (std::vector<BYTE>{0, 0}));
}

TEST(MeasureLinksWithoutTarget, ExperimentLink)
{
    ExpectLinkWithoutTarget<CExpMeasureLink>();
}

TEST(MeasureLinksWithoutTarget, TemplateLinkHasScaleOne)
{
    ExpectLinkWithoutTarget<CSpkrMeasureLink>();
    com::ComPtr<ISpkrMeasureLink> link;
    ASSERT_EQ(CSpkrMeasureLink::CreateInstance(ISpkrMeasureLink::iid, link.PutVoid()), S_OK);
    FLOAT scale = 0;
    EXPECT_EQ(link->get_Scale(&scale), S_OK);
    EXPECT_EQ(scale, 1.0f);
    EXPECT_EQ(link->get_Scale(nullptr), E_POINTER);
    // Stored first; the notice then fails for a link outside a tree.
    EXPECT_EQ(link->put_Scale(0.25f), PelmoErrorResult(IDS_E_ORPHANED));
    // The new value stays in spite of the error, so a failed put_Scale does not mean that the old
    // scale still holds.
    EXPECT_EQ(link->get_Scale(&scale), S_OK);
    EXPECT_EQ(scale, 0.25f);
}

namespace {

using TemplateLinksTest = MeasureLinksTest<TemplateLinks>;

} // namespace

TEST_F(TemplateLinksTest, ScaleOfEachStoredVersion)
{
    auto link = Add(Measured(0));
    com::ComBstr linkId, speakerId, configId, measurementId;
    ASSERT_EQ(link->get_ID(linkId.Put()), S_OK);
    ASSERT_EQ(tree->speaker->get_ID(speakerId.Put()), S_OK);
    ASSERT_EQ(tree->config->get_ID(configId.Put()), S_OK);
    ASSERT_EQ(Measured(0)->get_ID(measurementId.Put()), S_OK);
    link = nullptr;
    const fs::path file = Save("scales.pqp");
    // The part shared by all cases: the 1 for an existing target and the three ids. Only the
    // version word before it and the scale after it vary.
    const auto record = Bytes()
                            .U16(1)
                            .Text(speakerId.View())
                            .Text(configId.View())
                            .Text(measurementId.View())
                            .Get();
    // One hand-written stream: word is its version word, withScale says whether 0.5 is appended,
    // and scale is what get_Scale must then return. Where loads is false, scale is not looked at.
    struct Case
    {
        const char* what;
        DWORD word;
        bool withScale;
        bool loads;
        FLOAT scale;
    };
    // The same 0.5 is appended for versions 1 and 2, yet only version 2 returns it; version 1
    // gives 1.0. Without those four bytes version 0 loads and version 2 fails, so the version word
    // decides whether a scale is expected.
    const Case cases[] = {
        {"version 0 has no scale", 0x80000000, false, true, 1.0f},
        {"version 1 reads its scale as 1", 0x80010001, true, true, 1.0f},
        {"version 2 keeps it", 0x80010002, true, true, 0.5f},
        {"version 2 without its scale fails", 0x80010002, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes stream;
        stream.U32(c.word).F64(kMeasured).Text(u"Woofer").Append(record);
        if (c.withScale)
            stream.F32(0.5f);
        // Replaces the link's stream in the closed file under the link's id. Each case writes a
        // full stream, so none depends on what the case before it left behind.
        ASSERT_EQ(WriteStream(file, ObjectIdStreamName(ObjectIdFromText(linkId)), stream.Get()),
                  S_OK);
        auto reopened = Reopen("scales.pqp");
        com::ComPtr<ISpkrMeasureLinks> again;
        const HRESULT got = TemplateLinks::First(reopened.Get(), &again);
        if (!c.loads) {
            // One unreadable link makes the whole collection fail to open, unlike a link whose
            // measurement was deleted, which is just dropped.
            EXPECT_TRUE(FAILED(got));
            continue;
        }
        ASSERT_EQ(got, S_OK);
        ASSERT_EQ(CountOf(again.Get()), 1);
        FLOAT scale = 0;
        EXPECT_EQ(ItemOf(again.Get(), 1)->get_Scale(&scale), S_OK);
        EXPECT_EQ(scale, c.scale);
    }
}

TEST_F(TemplateLinksTest, ScaleIsStoredUncheckedWithAPlainNotice)
{
    auto link = Add(Measured(0));
    events.Take();
    // No range is enforced: a negative scale is kept as given. Inside a tree the call returns S_OK
    // and gives one notice, whereas the link outside a tree above gets IDS_E_ORPHANED.
    EXPECT_EQ(link->put_Scale(-3.5f), S_OK);
    FLOAT scale = 0;
    EXPECT_EQ(link->get_Scale(&scale), S_OK);
    EXPECT_EQ(scale, -3.5f);
    const std::vector<std::pair<DISPID, LONG>> expected = {{DISPID_ItemChanged, PQ_EV_DEFAULT}};
    EXPECT_EQ(events.Take(), expected);
}

TYPED_TEST(MeasureLinksTest, TakeTheOwnersPropertyNameWhenTheSwitchIsOn)
{
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Tavo\\Pelmo"), ERROR_SUCCESS);
    key.SetDWORDValue("UseTypeLibNames", 1);
    // The switch is cached, so the value just written would not be noticed without this reset.
    ResetUseTypeLibNamesCache();
    // A collection made after the switch was set. The local name hides the fixture's links, which
    // SetUp made before it.
    auto links = TypeParam::Make(this->tree->project.Get(), u"Named");
    com::ComBstr name;
    EXPECT_EQ(links->get_Name(name.Put()), S_OK);
    EXPECT_EQ(name.View(), TypeParam::kTypeLibName);
}
