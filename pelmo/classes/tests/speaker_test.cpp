// Speakers and their configurations: the catalogue links made by the collections' Add, their
// resolution when a project is read against a library (by identity, by name, or by adding the
// entries), the re-linking after a change of library, removal, and the stream layouts.
#include "SpeakerTestSupport.h"

#include "pelmo/ClassMap.h"
#include "pelmo/ObjectStore.h"
#include "pelmo/classes/CorrectionInterfaces.h"
#include "pelmo/classes/SpeakerCatalogue.h"
#include "pelmo/classes/SpeakerEQ.h"
#include "pelmo/classes/SpkrEQConfig.h"

#include "win/Registry.h"

#include <map>

using namespace speaker_test;

namespace {

using Events = std::vector<std::pair<DISPID, LONG>>;

// Looks for the pair anywhere in the recording, so other events may come before, between or after.
// Tests that care about position look at back() or compare the whole list instead.
bool Contains(const Events& events, std::pair<DISPID, LONG> wanted)
{
    return std::find(events.begin(), events.end(), wanted) != events.end();
}

// Two null pointers do not count as the same object. A getter that succeeds but hands back nothing
// therefore fails the check instead of matching another null.
template <class I> bool SameObject(I* a, IUnknown* b)
{
    return a && b && com::IsSameObject(a, b);
}

// Adds a second, reopened side to the fixture. The original project and its objects stay alive
// next to it, so a test can compare a reopened object with the one it was saved from.
class SpeakerTest : public SpeakerFixture
{
protected:
    // Saves the project, reopens it in a fresh project (linked to `with` when given) and
    // binds speaker 1 and, when there is one, its configuration 1.
    void Reopen(ISpecifications* with, const std::vector<std::u16string>& peek = {})
    {
        // The counter gives each save its own file, p1.pqp, then p2.pqp, so a second call in one
        // test does not write over the first file.
        const std::string name = "p" + std::to_string(++saves) + ".pqp";
        file = SaveProject(name);
        // These bytes are taken before the fresh project opens the file. A test that later saves
        // through that project writes to the same file, and this copy is then its only record of
        // the earlier content.
        for (const auto& stream : peek) {
            HRESULT hr = E_FAIL;
            saved[stream] = ReadStream(file, stream, &hr);
            ASSERT_EQ(hr, S_OK);
        }
        reopened = NewProject();
        ASSERT_EQ(reopened->OpenFile(folder.File(name)), S_OK);
        // The library is set before the first speaker is bound, so the catalogue links are
        // resolved against it while the objects are read. With null the project has no library and
        // the speaker and configuration come up unlinked.
        if (with) {
            ASSERT_EQ(reopened->put_Specifications(with), S_OK);
        }
        ASSERT_EQ(reopened->get_SpeakerEQs(reopenedSpeakers.Put()), S_OK);
        ASSERT_EQ(reopenedSpeakers->get_Item(1, reopenedSpeaker.Put()), S_OK);
        ASSERT_EQ(reopenedSpeaker->get_SpkrEQConfigs(reopenedConfigs.Put()), S_OK);
        LONG count = 0;
        reopenedConfigs->get_Count(&count);
        // A speaker without configurations is allowed here. reopenedConfig then stays null, and a
        // test that needs it must have saved a configuration first.
        if (count > 0) {
            ASSERT_EQ(reopenedConfigs->get_Item(1, reopenedConfig.Put()), S_OK);
        }
    }

    // Path of the file last saved. Tests that call SaveProject themselves set it too, so that
    // ReadStream and WriteStream work on the right file.
    fs::path file;
    int saves = 0;
    std::map<std::u16string, std::vector<BYTE>> saved; // streams read before reopening
    com::ComPtr<IProject> reopened;
    com::ComPtr<ISpeakerEQs> reopenedSpeakers;
    com::ComPtr<ISpeakerEQ> reopenedSpeaker;
    com::ComPtr<ISpkrEQConfigs> reopenedConfigs;
    com::ComPtr<ISpkrEQConfig> reopenedConfig;
};

// A second library holding entries of the same names under identities of its own.
struct TwinLibrary
{
    // Builds only the maker and the model, with the names the fixture's own entries use. No model
    // configuration is added, so a configuration resolved against this library has none to find
    // and needs one made for it.
    TwinLibrary()
    {
        library = NewSpecifications();
        library->get_Manufacturers(manufacturers.Put());
        manufacturers->Add(com::ComBstr(u"Tavo"), maker.Put());
        maker->get_Models(models.Put());
        models->Add(com::ComBstr(u"Arc 5"), model.Put());
    }
    com::ComPtr<ISpecifications> library;
    com::ComPtr<IManufacturers> manufacturers;
    com::ComPtr<IManufacturer> maker;
    com::ComPtr<IModels> models;
    com::ComPtr<IModel> model;
};

// ---- Speakers ----------------------------------------------------------------------------------

TEST_F(SpeakerTest, AddLinksTheModelAndTheProjectTakesItsLibrary)
{
    ASSERT_EQ(project->get_SpeakerEQs(speakers.Put()), S_OK);
    com::ComBstr name;
    speakers->get_Name(name.Put());
    EXPECT_EQ(name.View(), u"SPEAKERS");
    // Drops what fetching the collection may have recorded, so that the next Take holds only the
    // events of the Add.
    events.Take();
    ASSERT_EQ(speakers->Add(com::ComBstr(u"Left"), model.Get(), speaker.Put()), S_OK);
    const Events heard = events.Take();
    EXPECT_TRUE(Contains(heard, {2, PQ_EV_CREATE}));
    // Event 1 has to be the very last one, after event 2 has been heard. A listener reacting to it
    // can count on the rest of the Add having been announced.
    EXPECT_EQ(heard.back(), (std::pair<DISPID, LONG>{1, PQ_EV_CREATE}));

    com::ComPtr<ISpecifications> taken;
    ASSERT_EQ(project->get_Specifications(taken.Put()), S_OK);
    EXPECT_TRUE(SameObject(taken.Get(), library.Get()));
    com::ComPtr<IModel> linked;
    EXPECT_EQ(speaker->get_Model(linked.Put()), S_OK);
    EXPECT_TRUE(SameObject(linked.Get(), model.Get()));
    EXPECT_EQ(DisplayNameOf(speaker.Get()), u"Tavo/Arc 5/Left");
    EXPECT_EQ(speaker->get_Model(nullptr), E_POINTER);

    // A later name in the catalogue shows at the next read.
    ASSERT_EQ(model->put_Name(com::ComBstr(u"Arc 5 II")), S_OK);
    EXPECT_EQ(DisplayNameOf(speaker.Get()), u"Tavo/Arc 5 II/Left");

    com::ComPtr<ISpeakerEQ> none;
    // A missing model and a model of the wrong library are told apart: E_POINTER for the first,
    // E_INVALIDARG for the second. The second depends on the Add above, which tied the project to
    // its library.
    EXPECT_EQ(speakers->Add(com::ComBstr(u"X"), nullptr, none.Put()), E_POINTER);
    TwinLibrary other;
    EXPECT_EQ(speakers->Add(com::ComBstr(u"X"), other.model.Get(), none.Put()), E_INVALIDARG);
    LONG count = 0;
    speakers->get_Count(&count);
    // Still the one speaker from the start, so neither refused Add left an entry behind.
    EXPECT_EQ(count, 1);
}

TEST_F(SpeakerTest, FindNameWantsTheExactNameAndTheVeryModel)
{
    ASSERT_EQ(project->get_SpeakerEQs(speakers.Put()), S_OK);
    com::ComVariant result;
    // With nothing in the collection the result stays VT_EMPTY. Once there are speakers, a miss
    // gives VT_DISPATCH holding null, as the loop below checks. Both return S_FALSE, so a caller
    // has to look at the pointer as well as the type.
    EXPECT_EQ(speakers->FindName(com::ComBstr(u"Left"), model.Get(), &result), S_FALSE);
    EXPECT_EQ(V_VT(&result), VT_EMPTY);

    com::ComPtr<ISpeakerEQ> left, right;
    ASSERT_EQ(speakers->Add(com::ComBstr(u"Left"), model.Get(), left.Put()), S_OK);
    ASSERT_EQ(speakers->Add(com::ComBstr(u"Right"), model.Get(), right.Put()), S_OK);
    EXPECT_EQ(speakers->FindName(com::ComBstr(u"Right"), model.Get(), &result), S_OK);
    ASSERT_EQ(V_VT(&result), VT_DISPATCH);
    EXPECT_TRUE(SameObject(V_DISPATCH(&result), right.Get()));

    // Each case departs in one respect from the pair "Left" and model, which would be found:
    // another model, another letter case, or no model. A null model is simply a miss, whereas a
    // null name further down is an error.
    struct Case
    {
        const char* name;
        const char16_t* text;
        IModel* model;
    };
    for (const Case& c :
         {Case{"other model", u"Left", otherModel.Get()}, Case{"other case", u"left", model.Get()},
          Case{"no model", u"Left", nullptr}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(speakers->FindName(com::ComBstr(c.text), c.model, &result), S_FALSE);
        // The variant still held an object from the successful search above, so the null here also
        // shows that a miss overwrites the earlier result.
        EXPECT_EQ(V_VT(&result), VT_DISPATCH);
        EXPECT_EQ(V_DISPATCH(&result), nullptr);
    }
    EXPECT_EQ(speakers->FindName(nullptr, model.Get(), &result), E_POINTER);
    EXPECT_EQ(speakers->FindName(com::ComBstr(u"Left"), model.Get(), nullptr), E_POINTER);
}

TEST_F(SpeakerTest, StreamBytesOfASpeaker)
{
    AddSpeakerAndConfig(u"Left", PQ_BIAMP);
    DATE stamp = 0;
    speaker->get_Timestamp(&stamp);
    const std::u16string stream = StreamNameOf(speaker.Get());
    auto* object = UnknownToObject<CSpeakerEQ>(speaker.Get());
    ASSERT_TRUE(object);
    // The collection reference carries the collection's id and Locks.
    const ObjectId configsId = ObjectIdFromText(IdOf(speakerConfigs.Get()).Get());
    const fs::path saved = SaveProject("s.pqp");

    Bytes expected;
    // The order is version word, Timestamp, name, then a flag of 1 with the reference to the
    // configurations. A second flag of 1 announces four catalogue texts: both identities first,
    // then both names. With a flag of 0 the part it announces is absent.
    expected.U32(0x80010001).F64(stamp).Text(u"Left").U16(1);
    expected.Append(std::vector<BYTE>(configsId.bytes.begin(), configsId.bytes.end()));
    expected.U32(0).U16(1);
    expected.Text(IdOf(maker.Get()).View()).Text(IdOf(model.Get()).View());
    expected.Text(u"Tavo").Text(u"Arc 5");
    HRESULT hr = E_FAIL;
    EXPECT_EQ(ReadStream(saved, stream, &hr), expected.Get());
}

TEST_F(SpeakerTest, ReopenedAgainstTheSameLibraryLinksByIdentity)
{
    AddSpeakerAndConfig(u"Left", PQ_BIAMP);
    Reopen(library.Get());
    com::ComPtr<IModel> linked;
    ASSERT_EQ(reopenedSpeaker->get_Model(linked.Put()), S_OK);
    // Identity of the object is compared and not its name, because a recreated entry called "Arc
    // 5" would pass a name check.
    EXPECT_TRUE(SameObject(linked.Get(), model.Get()));
    com::ComPtr<IModelConfig> linkedConfig;
    ASSERT_EQ(reopenedConfig->get_ModelConfig(linkedConfig.Put()), S_OK);
    EXPECT_TRUE(SameObject(linkedConfig.Get(), modelConfig[PQ_BIAMP].Get()));
    EXPECT_EQ(DisplayNameOf(reopenedConfig.Get()), u"Tavo/Arc 5/Left (Bi amp)");
    LONG count = 0;
    models->get_Count(&count);
    EXPECT_EQ(count, 2); // nothing added
}

TEST_F(SpeakerTest, ReopenedAgainstATwinLibraryLinksByNameAndTakesItsIdentities)
{
    AddSpeakerAndConfig(u"Left", PQ_BIAMP);
    // The names agree and the identities do not, so the lookup by stored identity finds nothing
    // here and the match has to come from the names.
    TwinLibrary twin;
    Reopen(twin.library.Get());
    com::ComPtr<IModel> linked;
    ASSERT_EQ(reopenedSpeaker->get_Model(linked.Put()), S_OK);
    EXPECT_TRUE(SameObject(linked.Get(), twin.model.Get()));
    // The configuration found its arrangement in the twin model (added there).
    com::ComPtr<IModelConfig> linkedConfig;
    ASSERT_EQ(reopenedConfig->get_ModelConfig(linkedConfig.Put()), S_OK);
    LONG configId = 0;
    EXPECT_EQ(reopenedConfig->get_ConfigID(&configId), S_OK);
    EXPECT_EQ(configId, PQ_BIAMP);
    com::ComPtr<ISpecifications> configLibrary;
    // Going from the model configuration up to its root shows which library it belongs to. Its
    // ConfigID alone would be the same in either library.
    ASSERT_EQ(linkedConfig->get_Root(configLibrary.Put()), S_OK);
    EXPECT_TRUE(SameObject(configLibrary.Get(), twin.library.Get()));

    // The speaker now stores the twin's identities.
    ASSERT_EQ(reopened->SaveFile(), S_OK);
    ASSERT_EQ(reopened->CloseFile(), S_OK);
    HRESULT hr = E_FAIL;
    const std::vector<BYTE> bytes = ReadStream(file, StreamNameOf(reopenedSpeaker.Get()), &hr);
    // Only the end of the stream is compared, from the catalogue flag on. What comes before it,
    // such as the Timestamp, may have been rewritten by the save.
    Bytes tail;
    tail.U16(1).Text(IdOf(twin.maker.Get()).View()).Text(IdOf(twin.model.Get()).View());
    tail.Text(u"Tavo").Text(u"Arc 5");
    // Guards the iterator arithmetic below: with a stream shorter than the expected tail, stepping
    // back from its end would leave the buffer.
    ASSERT_GE(bytes.size(), tail.Get().size());
    EXPECT_TRUE(std::equal(tail.Get().begin(), tail.Get().end(),
                           bytes.end() - static_cast<std::ptrdiff_t>(tail.Get().size())));
}

TEST_F(SpeakerTest, ReopenedAgainstAnEmptyLibraryRecreatesTheEntriesUnderTheStoredIdentities)
{
    AddSpeakerAndConfig(u"Left", PQ_TRIAMP);
    // Identities are noted from the original objects, since the library used for reopening has
    // nothing to compare with. Any entry found there afterwards was made from what the streams
    // store.
    const com::ComBstr makerId = IdOf(maker.Get());
    const com::ComBstr modelId = IdOf(model.Get());
    const com::ComBstr configId = IdOf(modelConfig[PQ_TRIAMP].Get());
    auto empty = NewSpecifications();
    Reopen(empty.Get());

    com::ComPtr<IModel> linked;
    ASSERT_EQ(reopenedSpeaker->get_Model(linked.Put()), S_OK);
    EXPECT_EQ(IdOf(linked.Get()).View(), modelId.View());
    EXPECT_EQ(NameOf(linked.Get()), u"Arc 5");
    com::ComPtr<IManufacturer> linkedMaker;
    ASSERT_EQ(linked->get_Manufacturer(linkedMaker.Put()), S_OK);
    EXPECT_EQ(IdOf(linkedMaker.Get()).View(), makerId.View());
    EXPECT_EQ(NameOf(linkedMaker.Get()), u"Tavo");
    com::ComPtr<IModelConfig> linkedConfig;
    ASSERT_EQ(reopenedConfig->get_ModelConfig(linkedConfig.Put()), S_OK);
    // The model configuration gets its stored identity back as well. It is rebuilt from the
    // configuration's own stream, which holds that identity and the ConfigID, while maker and
    // model come from the speaker's stream.
    EXPECT_EQ(IdOf(linkedConfig.Get()).View(), configId.View());
    LONG id = 0;
    linkedConfig->get_ConfigID(&id);
    EXPECT_EQ(id, PQ_TRIAMP);
}

TEST_F(SpeakerTest, WithoutALibraryTheSpeakerLoadsUnlinkedAndKeepsItsTexts)
{
    AddSpeakerAndConfig(u"Left", PQ_BIAMP);
    const std::u16string stream = StreamNameOf(speaker.Get());
    const std::u16string configStream = StreamNameOf(config.Get());
    // Both streams are kept from before the reopening, to be compared with what the unlinked
    // objects write back.
    Reopen(nullptr, {stream, configStream});
    // Without a link one fixed text stands in for both maker and model, though the stream still
    // holds their names. The speaker's own name follows as usual.
    EXPECT_EQ(DisplayNameOf(reopenedSpeaker.Get()), u"Unknown Spkr/Left");
    com::ComPtr<IModel> linked;
    EXPECT_EQ(reopenedSpeaker->get_Model(linked.Put()), PelmoErrorResult(4009));
    com::ComPtr<IModelConfig> linkedConfig;
    // A configuration has two codes for the missing link: 4010 when the model configuration itself
    // is asked for, 4009 when something is reached through it, as get_Config does below.
    EXPECT_EQ(reopenedConfig->get_ModelConfig(linkedConfig.Put()), PelmoErrorResult(4010));
    EXPECT_EQ(ErrorText(), u"The requested object does not exist.");
    com::ComPtr<IConfig> arrangement;
    EXPECT_EQ(reopenedConfig->get_Config(arrangement.Put()), PelmoErrorResult(4009));
    EXPECT_EQ(NameOf(reopenedConfig.Get()), u"Bi amp"); // the stored name

    HRESULT hr = E_FAIL;
    const std::vector<BYTE> before = saved[stream];
    const std::vector<BYTE> configBefore = saved[configStream];
    // Marked for writing without a change: the same bytes go back.
    auto* object = UnknownToObject<CSpeakerEQ>(reopenedSpeaker.Get());
    auto* configObject = UnknownToObject<CSpkrEQConfig>(reopenedConfig.Get());
    object->m_bModified = true;
    configObject->m_bModified = true;
    ASSERT_EQ(reopened->SaveFile(), S_OK);
    ASSERT_EQ(reopened->CloseFile(), S_OK);
    std::vector<BYTE> after = ReadStream(file, stream, &hr);
    // Has to stop the test on a difference, because the comparison below takes its length from the
    // first buffer alone and would run past the end of a shorter second one.
    ASSERT_EQ(after.size(), before.size());
    // Past the version word and Timestamp, everything is as it was.
    EXPECT_TRUE(std::equal(before.begin() + 12, before.end(), after.begin() + 12));
    // Compared from the first byte, so the configuration must keep its Timestamp too when it is
    // written without a change.
    EXPECT_EQ(ReadStream(file, configStream, &hr), configBefore);
}

TEST_F(SpeakerTest, ASpeakerStoredWithoutCatalogueTextsStaysUnlinked)
{
    AddSpeakerAndConfig(u"Left", PQ_BIAMP);
    DATE stamp = 0;
    speaker->get_Timestamp(&stamp);
    const std::u16string stream = StreamNameOf(speaker.Get());
    file = SaveProject("flag.pqp");
    Bytes bytes;
    // Both flags are 0: no configurations reference and no catalogue texts. The name differs from
    // the saved "Left", so reading "Bare" proves that this stream was the one loaded.
    bytes.U32(0x80010001).F64(stamp).Text(u"Bare").U16(0).U16(0);
    ASSERT_EQ(WriteStream(file, stream, bytes.Get()), S_OK);
    reopened = NewProject();
    ASSERT_EQ(reopened->OpenFile(folder.File("flag.pqp")), S_OK);
    // A library that does hold the model is supplied on purpose. The speaker stays unlinked
    // because its stream gives nothing to search with, neither identity nor name.
    ASSERT_EQ(reopened->put_Specifications(library.Get()), S_OK);
    ASSERT_EQ(reopened->get_SpeakerEQs(reopenedSpeakers.Put()), S_OK);
    ASSERT_EQ(reopenedSpeakers->get_Item(1, reopenedSpeaker.Put()), S_OK);
    EXPECT_EQ(DisplayNameOf(reopenedSpeaker.Get()), u"Unknown Spkr/Bare");
    com::ComPtr<IModel> linked;
    EXPECT_EQ(reopenedSpeaker->get_Model(linked.Put()), PelmoErrorResult(4009));
    EXPECT_EQ(reopenedSpeaker->get_Model(nullptr), PelmoErrorResult(4009)); // tested first
    auto* object = UnknownToObject<CSpeakerEQ>(reopenedSpeaker.Get());
    com::ComVariant child;
    // A speaker has a single child collection, at index 0. Any other index is answered with
    // S_FALSE and not with an error.
    EXPECT_EQ(object->GetChildCollection(1, &child), S_FALSE);
    // The configurations collection, absent from this stream, is made anew on first use.
    ASSERT_EQ(object->GetChildCollection(0, &child), S_OK);
    EXPECT_EQ(V_VT(&child), VT_DISPATCH);

    // A stream cut inside the catalogue texts is refused.
    ASSERT_EQ(reopened->CloseFile(), S_OK);
    // The references are let go after the close and before the stream is rewritten, so the next
    // project reads the damaged bytes with nothing left over from this one.
    reopenedSpeaker = nullptr;
    reopenedSpeakers = nullptr;
    reopened = nullptr;
    Bytes cut;
    // The flag promises catalogue texts and the first, "{x}", is complete. The second announces a
    // length of 40 with nothing behind it, so the cut falls inside the texts and not at the flag.
    cut.U32(0x80010001).F64(stamp).Text(u"Cut").U16(0).U16(1).Text(u"{x}").U32(40);
    ASSERT_EQ(WriteStream(file, stream, cut.Get()), S_OK);
    auto project2 = NewProject();
    ASSERT_EQ(project2->OpenFile(folder.File("flag.pqp")), S_OK);
    com::ComPtr<ISpeakerEQs> s;
    // Opening the file and fetching the collection succeed, because the speaker's stream is read
    // only when the item is bound. The failure belongs to get_Item.
    ASSERT_EQ(project2->get_SpeakerEQs(s.Put()), S_OK);
    com::ComPtr<ISpeakerEQ> bad;
    EXPECT_TRUE(FAILED(s->get_Item(1, bad.Put())));
}

TEST_F(SpeakerTest, ChangingTheLibraryRelinksSpeakersAndConfigurations)
{
    AddSpeakerAndConfig(u"Left", PQ_BIAMP);
    TwinLibrary twin;
    ASSERT_EQ(project->put_Specifications(twin.library.Get()), S_OK);
    com::ComPtr<IModel> linked;
    // The same speaker and config pointers are used as before the change. Callers keep their
    // objects, and only the links inside them are replaced.
    ASSERT_EQ(speaker->get_Model(linked.Put()), S_OK);
    EXPECT_TRUE(SameObject(linked.Get(), twin.model.Get()));
    com::ComPtr<IModelConfig> linkedConfig;
    ASSERT_EQ(config->get_ModelConfig(linkedConfig.Put()), S_OK);
    com::ComPtr<IModel> configModel;
    // Follows the configuration's link up to its model, which must be the very model the speaker
    // now has. A configuration left on the old library would fail here even though all the names
    // agree.
    ASSERT_EQ(linkedConfig->get_Model(configModel.Put()), S_OK);
    EXPECT_TRUE(SameObject(configModel.Get(), twin.model.Get()));
    EXPECT_EQ(DisplayNameOf(config.Get()), u"Tavo/Arc 5/Left (Bi amp)");
    // The measurements collection and its owner survived the round through the store.
    com::ComPtr<IMeasurements> again;
    EXPECT_EQ(config->get_Measurements(again.Put()), S_OK);
    EXPECT_TRUE(SameObject(again.Get(), measurements.Get()));

    EXPECT_EQ(ResetSpeakerCatalogLinks(nullptr), E_POINTER);
    EXPECT_EQ(LoadSpeakerFromStore(nullptr), E_POINTER);
}

TEST_F(SpeakerTest, RemovalTakesTheUnlockedConfigurationsAlong)
{
    AddSpeakerAndConfig(u"Left", PQ_BIAMP);
    // Removal is checked in the project's store, since the collection's count would not tell what
    // became of the configurations underneath.
    auto* store = &static_cast<CProject*>(project.Get())->m_store;
    // The identities are taken while the objects are still in place, as the store is asked by
    // identity after they have gone.
    const ObjectId configsId = ObjectIdFromText(IdOf(speakerConfigs.Get()).Get());
    const ObjectId configId = ObjectIdFromText(IdOf(config.Get()).Get());
    // The one lock is the configuration's own hold on its model configuration. It must be back at
    // 0 after the removal, or the catalogue entry would stay locked for a user that no longer
    // exists.
    EXPECT_EQ(LocksOf(modelConfig[PQ_BIAMP].Get()), 1);
    events.Take();
    ASSERT_EQ(speakers->Remove(1), S_OK);
    EXPECT_FALSE(Contains(events.Take(), {2, PQ_EV_FAIL_DELETE}));
    EXPECT_EQ(store->IsRemoved(configsId), 1u);
    EXPECT_EQ(store->IsRemoved(configId), 1u);
    EXPECT_EQ(LocksOf(modelConfig[PQ_BIAMP].Get()), 0);
}

TEST_F(SpeakerTest, ALockedConfigurationStaysAndIsReported)
{
    AddSpeakerAndConfig(u"Left", PQ_BIAMP);
    // Stands for another holder of the configuration. This lock is on the configuration itself and
    // is separate from the one it holds on its model configuration.
    ASSERT_EQ(config->put_Locks(1), S_OK);
    events.Take();
    // The return value does not reveal that something stayed behind. A caller learns it from the
    // failed-delete event and from the error text.
    EXPECT_EQ(speakers->Remove(1), S_OK); // the speaker goes all the same
    EXPECT_TRUE(Contains(events.Take(), {2, PQ_EV_FAIL_DELETE}));
    EXPECT_EQ(ErrorText(), u"Not all items could be removed from the collection.");
    LONG count = -1;
    speakers->get_Count(&count);
    EXPECT_EQ(count, 0);
}

// ---- Configurations ----------------------------------------------------------------------------

TEST_F(SpeakerTest, ConfigurationAddNamesLinksAndLocks)
{
    // Built step by step, unlike in the tests around it, so that the events can be cleared just
    // before the configuration is added.
    ASSERT_EQ(project->get_SpeakerEQs(speakers.Put()), S_OK);
    ASSERT_EQ(speakers->Add(com::ComBstr(u"Left"), model.Get(), speaker.Put()), S_OK);
    ASSERT_EQ(speaker->get_SpkrEQConfigs(speakerConfigs.Put()), S_OK);
    events.Take();
    ASSERT_EQ(speakerConfigs->Add(modelConfig[PQ_BIAMP].Get(), config.Put()), S_OK);
    const Events heard = events.Take();
    EXPECT_TRUE(Contains(heard, {2, PQ_EV_CREATE}));
    EXPECT_EQ(heard.back(), (std::pair<DISPID, LONG>{1, PQ_EV_CREATE}));

    EXPECT_EQ(NameOf(config.Get()), u"Bi amp");
    // The display name puts the configuration in parentheses after the speaker, while the full
    // name below makes it one more part of the path: "Left (Bi amp)" against "Left/Bi amp".
    EXPECT_EQ(DisplayNameOf(config.Get()), u"Tavo/Arc 5/Left (Bi amp)");
    com::ComBstr fq;
    EXPECT_EQ(config->get_FQName(fq.Put()), S_OK);
    EXPECT_EQ(fq.View(), u"Tavo/Arc 5/Left/Bi amp");
    LONG configId = 0;
    EXPECT_EQ(config->get_ConfigID(&configId), S_OK);
    EXPECT_EQ(configId, PQ_BIAMP);
    com::ComPtr<IConfig> arrangement;
    ASSERT_EQ(config->get_Config(arrangement.Put()), S_OK);
    LONG outputs = 0;
    arrangement->get_OutputCount(&outputs);
    EXPECT_EQ(outputs, 2);
    EXPECT_EQ(LocksOf(modelConfig[PQ_BIAMP].Get()), 1);

    com::ComPtr<ISpkrEQConfig> second;
    // A configuration takes its name from the model configuration, so adding the same one again
    // collides on "Bi amp". One speaker can therefore hold each arrangement once.
    EXPECT_EQ(speakerConfigs->Add(modelConfig[PQ_BIAMP].Get(), second.Put()),
              PelmoErrorResult(4000));
    EXPECT_EQ(ErrorText(), u"An item with that name already exists in the collection");
    EXPECT_EQ(speakerConfigs->Add(nullptr, second.Put()), E_POINTER);
    TwinLibrary twin;
    com::ComPtr<IModelConfigs> twinConfigs;
    twin.model->get_ModelConfigs(twinConfigs.Put());
    com::ComPtr<IModelConfig> twinBiamp;
    // The twin's entry is made from the same arrangement, so only the model it belongs to differs.
    // The answer is E_INVALIDARG and not 4000: belonging to the speaker's model is judged before
    // the name.
    ASSERT_EQ(twinConfigs->Add(arrangement.Get(), twinBiamp.Put()), S_OK);
    EXPECT_EQ(speakerConfigs->Add(twinBiamp.Get(), second.Put()), E_INVALIDARG);

    auto support = com::QueryAs<ISupportErrorInfo>(speakerConfigs.Get());
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(ISpkrEQConfigs::iid), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID__Collection), S_FALSE);

    auto* object = UnknownToObject<CSpkrEQConfig>(config.Get());
    com::ComVariant child;
    // The index is judged before the out pointer, so null does no harm here. The valid indexes are
    // 0 for the corrections and 1 for the measurements.
    EXPECT_EQ(object->GetChildCollection(2, nullptr), S_FALSE);
    EXPECT_EQ(object->GetChildCollection(1, &child), S_OK);
    ASSERT_EQ(V_VT(&child), VT_DISPATCH);
    com::ComPtr<IMeasurements> fromGetter;
    ASSERT_EQ(config->get_Measurements(fromGetter.Put()), S_OK);
    EXPECT_TRUE(SameObject(V_DISPATCH(&child), fromGetter.Get()));
}

TEST_F(SpeakerTest, ModelConfigPutMovesTheLockAndEmptiesTheConfiguration)
{
    AddSpeakerAndConfig(u"Left", PQ_BIAMP);
    com::ComPtr<IMeasurement> kept, locked;
    // Gives the collection something to lose. The count of 1 is checked after the unchanged put
    // and after the refused one, and a put that emptied the collection too early would show as 0.
    ASSERT_EQ(measurements->Add(com::ComBstr(u"A"), nullptr, kept.Put()), S_OK);

    // The same model configuration changes nothing.
    EXPECT_EQ(config->put_ModelConfig(modelConfig[PQ_BIAMP].Get()), S_OK);
    LONG count = 0;
    measurements->get_Count(&count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(LocksOf(modelConfig[PQ_BIAMP].Get()), 1);

    // One of another model is refused and leaves everything.
    EXPECT_EQ(config->put_ModelConfig(otherBiamp.Get()), E_INVALIDARG);
    measurements->get_Count(&count);
    EXPECT_EQ(count, 1);

    // Another of the same model: unlocked measurements go, the lock moves.
    ASSERT_EQ(measurements->Add(com::ComBstr(u"B"), nullptr, locked.Put()), S_OK);
    // With a lock of its own, B is exempt from the clearing that takes the unlocked measurements
    // away.
    ASSERT_EQ(locked->put_Locks(1), S_OK);
    events.Take();
    EXPECT_EQ(config->put_ModelConfig(modelConfig[PQ_TRIAMP].Get()), S_OK);
    EXPECT_TRUE(Contains(events.Take(), {2, PQ_EV_DEFAULT}));
    // Both counts are checked, because a put that only added the new lock would leave the old
    // entry locked, and one that only released would leave the new entry open to removal.
    EXPECT_EQ(LocksOf(modelConfig[PQ_BIAMP].Get()), 0);
    EXPECT_EQ(LocksOf(modelConfig[PQ_TRIAMP].Get()), 1);
    LONG configId = 0;
    config->get_ConfigID(&configId);
    EXPECT_EQ(configId, PQ_TRIAMP);
    // The name is taken over from the new model configuration, so the configuration is renamed by
    // the put.
    EXPECT_EQ(NameOf(config.Get()), u"Tri amp");

    // Unlinking lowers the count and leaves no link.
    EXPECT_EQ(config->put_ModelConfig(nullptr), S_OK);
    EXPECT_EQ(LocksOf(modelConfig[PQ_TRIAMP].Get()), 0);
    com::ComPtr<IModelConfig> none;
    EXPECT_EQ(config->get_ModelConfig(none.Put()), PelmoErrorResult(4010));
    com::ComPtr<IConfig> arrangement;
    EXPECT_EQ(config->get_Config(arrangement.Put()), PelmoErrorResult(4009));
    // Null is reported as E_POINTER even while there is no link. The speaker's get_Model does it
    // the other way round and reports the missing link first.
    EXPECT_EQ(config->get_ModelConfig(nullptr), E_POINTER);
}

TEST_F(SpeakerTest, ConfigurationStreamBytesAndOlderLayouts)
{
    AddSpeakerAndConfig(u"Left", PQ_TRIAMP);
    com::ComPtr<IMeasurement> first;
    ASSERT_EQ(measurements->Add(com::ComBstr(u"M"), nullptr, first.Put()), S_OK);
    // The width matters further down: the version 0 case with an unknown text has only this first
    // measurement to go by, and its three columns lead to the tri amp arrangement.
    com::ComVariant threeColumns = Matrix(VT_R4, 4, 3);
    ASSERT_EQ(first->put_Data(threeColumns), S_OK);
    DATE stamp = 0;
    config->get_Timestamp(&stamp);
    const std::u16string stream = StreamNameOf(config.Get());
    const ObjectId measurementsId = ObjectIdFromText(IdOf(measurements.Get()).Get());
    const com::ComBstr linkedId = IdOf(modelConfig[PQ_TRIAMP].Get());
    file = SaveProject("c.pqp");

    // A flag of 1, the collection's identity and its Locks of 0. The same bytes are put into the
    // older layouts, which refer to the measurements in the same way.
    Bytes measurementsRef;
    measurementsRef.U16(1);
    measurementsRef.Append(
        std::vector<BYTE>(measurementsId.bytes.begin(), measurementsId.bytes.end()));
    measurementsRef.U32(0);
    Bytes expected;
    // The flag of 0 stands for the corrections, which come before the measurements and are absent
    // here. The link at the end, identity and then ConfigID, has no flag of its own, unlike in the
    // older layouts below.
    expected.U32(0x80030003).F64(stamp).Text(u"Tri amp").U16(0).Append(measurementsRef.Get());
    expected.Text(linkedId.View()).U32(PQ_TRIAMP);
    HRESULT hr = E_FAIL;
    EXPECT_EQ(ReadStream(file, stream, &hr), expected.Get());

    // Older layouts, each under an identity the library does not know, so that the
    // arrangement read decides which model configuration the configuration finds.
    // Each case takes an identity of its own: a found model configuration moves to it.
    const std::u16string ids[5] = {
        u"{0D3B8E11-5C0A-4A6B-9F31-7E2D44A1C0F0}", u"{0D3B8E11-5C0A-4A6B-9F31-7E2D44A1C0F1}",
        u"{0D3B8E11-5C0A-4A6B-9F31-7E2D44A1C0F2}", u"{0D3B8E11-5C0A-4A6B-9F31-7E2D44A1C0F3}",
        u"{0D3B8E11-5C0A-4A6B-9F31-7E2D44A1C0F4}"};
    struct Case
    {
        const char* name;
        DWORD word;
        Bytes link;
        LONG expected;
        bool withMeasurements;
    };
    Case cases[5];
    cases[0] = {"version 0 by name", 0, {}, PQ_BIAMP, true};
    // Version 0 stores flag, identity and a text but no ConfigID, so the text is tried first.
    // "Biamp" is recognised although the name in use today is "Bi amp".
    cases[0].link.U16(1).Text(ids[0]).Text(u"Biamp");
    cases[1] = {"version 0 from the first measurement", 0, {}, PQ_TRIAMP, true};
    cases[1].link.U16(1).Text(ids[1]).Text(u"Something");
    // Neither the identity nor the text helps and there are no measurements to look at, so the
    // single amp arrangement is what remains.
    cases[2] = {"version 0 without measurements", 0, {}, PQ_SINGLEAMP, false};
    cases[2].link.U16(1).Text(ids[2]).Text(u"Something");
    cases[3] = {"version 1", 1, {}, PQ_BIAMP, true};
    // Version 1 has both a text and a ConfigID. The text here names no arrangement, so the bi amp
    // result has to come from the number.
    cases[3].link.U16(1).Text(ids[3]).Text(u"dropped").U32(PQ_BIAMP);
    cases[4] = {"version 2", 0x80000002, {}, PQ_SINGLEAMP, true};
    // Version 2 leaves the text out, and the ConfigID follows the identity directly.
    cases[4].link.U16(1).Text(ids[4]).U32(PQ_SINGLEAMP);
    for (std::size_t i = 0; i < 5; ++i) {
        Case& c = cases[i];
        SCOPED_TRACE(c.name);
        Bytes bytes;
        bytes.U32(c.word).F64(stamp).Text(u"Old").U16(0);
        if (c.withMeasurements)
            bytes.Append(measurementsRef.Get());
        else
            bytes.U16(0);
        bytes.Append(c.link.Get());
        ASSERT_EQ(WriteStream(file, stream, bytes.Get()), S_OK);
        auto project2 = NewProject();
        ASSERT_EQ(project2->OpenFile(folder.File("c.pqp")), S_OK);
        // All five passes share one library, and the changes made to it last. The bi amp entry
        // takes ids[0] in the first pass and moves on to ids[3] in the fourth, so a repeated
        // identity would be found directly and the arrangement would go untested.
        ASSERT_EQ(project2->put_Specifications(library.Get()), S_OK);
        com::ComPtr<ISpeakerEQs> s;
        com::ComPtr<ISpeakerEQ> sp;
        com::ComPtr<ISpkrEQConfigs> cs;
        com::ComPtr<ISpkrEQConfig> loaded;
        ASSERT_EQ(project2->get_SpeakerEQs(s.Put()), S_OK);
        ASSERT_EQ(s->get_Item(1, sp.Put()), S_OK);
        ASSERT_EQ(sp->get_SpkrEQConfigs(cs.Put()), S_OK);
        ASSERT_EQ(cs->get_Item(1, loaded.Put()), S_OK);
        LONG configId = 0;
        EXPECT_EQ(loaded->get_ConfigID(&configId), S_OK);
        EXPECT_EQ(configId, c.expected);
        com::ComPtr<IModelConfig> linked;
        ASSERT_EQ(loaded->get_ModelConfig(linked.Put()), S_OK);
        // The expected ConfigID also serves as the index into the fixture's model configurations,
        // so number and object are checked against each other.
        EXPECT_TRUE(SameObject(linked.Get(), modelConfig[c.expected].Get()));
        // The found model configuration moved to the stored identity, free in the library.
        EXPECT_EQ(IdOf(linked.Get()).View(), ids[i]);
        ASSERT_EQ(project2->CloseFile(), S_OK);
    }
}

TEST_F(SpeakerTest, DamagedConfigurationStreamsFailTheBind)
{
    AddSpeakerAndConfig(u"Left", PQ_BIAMP);
    DATE stamp = 0;
    config->get_Timestamp(&stamp);
    const std::u16string stream = StreamNameOf(config.Get());
    file = SaveProject("d.pqp");
    struct Case
    {
        const char* name;
        Bytes content;
    };
    Case cases[3];
    cases[0].name = "reference cut short";
    // The first flag announces a corrections reference, but only four bytes follow, too few for an
    // identity.
    cases[0].content.U16(1).U32(7);
    cases[1].name = "identity text past the end";
    // Both references are absent, so the link comes next. Its identity text claims a length of
    // 5000 and the stream ends there.
    cases[1].content.U16(0).U16(0).U32(5000);
    cases[2].name = "odd text count";
    // Here bytes do follow the count, four for a length of 3, so unlike in the case before the
    // text is not short of data. An odd length cannot be made up of two-byte characters.
    cases[2].content.U16(0).U16(0).U32(3).U16(65).U16(0);
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes;
        bytes.U32(0x80030003).F64(stamp).Text(u"Bad").Append(c.content.Get());
        ASSERT_EQ(WriteStream(file, stream, bytes.Get()), S_OK);
        auto project2 = NewProject();
        ASSERT_EQ(project2->OpenFile(folder.File("d.pqp")), S_OK);
        com::ComPtr<ISpeakerEQs> s;
        com::ComPtr<ISpeakerEQ> sp;
        com::ComPtr<ISpkrEQConfigs> cs;
        com::ComPtr<ISpkrEQConfig> loaded;
        ASSERT_EQ(project2->get_SpeakerEQs(s.Put()), S_OK);
        ASSERT_EQ(s->get_Item(1, sp.Put()), S_OK);
        ASSERT_EQ(sp->get_SpkrEQConfigs(cs.Put()), S_OK);
        // Everything above the configuration still binds, so damage in one stream costs only the
        // object stored in it.
        EXPECT_TRUE(FAILED(cs->get_Item(1, loaded.Put())));
        ASSERT_EQ(project2->CloseFile(), S_OK);
    }
}

TEST_F(SpeakerTest, CorrectionsComeFirstAndGoWithTheConfiguration)
{
    // The correction class lives in another part of the library.
    if (!ClassMap::Get().Find(ToObjectId(IID_ICorrections)))
        GTEST_SKIP() << "the correction class is not linked in";
    AddSpeakerAndConfig(u"Left", PQ_BIAMP);
    events.Take();
    com::ComPtr<ICorrections> corrections;
    ASSERT_EQ(config->get_Corrections(corrections.Put()), S_OK);
    // The whole list is compared: the first get makes the collection and announces it once, with
    // nothing else. The second get below finds it and must stay silent.
    EXPECT_EQ(events.Take(), (Events{{2, PQ_EV_CREATE}}));
    ASSERT_EQ(config->get_Corrections(corrections.Put()), S_OK);
    EXPECT_TRUE(events.Take().empty());
    com::ComPtr<ICorrection> correction;
    // One entry is added so that the count after reopening can tell the saved collection from a
    // newly made, empty one.
    ASSERT_EQ(corrections->Add(com::ComBstr(u"EQ"), nullptr, correction.Put()), S_OK);

    auto* object = UnknownToObject<CSpkrEQConfig>(config.Get());
    com::ComVariant child;
    ASSERT_EQ(object->GetChildCollection(0, &child), S_OK);
    ASSERT_EQ(V_VT(&child), VT_DISPATCH);
    EXPECT_TRUE(SameObject(V_DISPATCH(&child), corrections.Get()));

    // Saved and reopened, the configuration finds its corrections again.
    const std::u16string correctionsId(IdOf(corrections.Get()).View());
    Reopen(library.Get());
    com::ComPtr<ICorrections> again;
    ASSERT_EQ(reopenedConfig->get_Corrections(again.Put()), S_OK);
    EXPECT_EQ(IdOf(again.Get()).View(), correctionsId);
    LONG count = 0;
    again->get_Count(&count);
    EXPECT_EQ(count, 1);

    // Removing the speaker empties both collections of its configuration.
    auto* store = &static_cast<CProject*>(reopened.Get())->m_store;
    ASSERT_EQ(reopenedSpeakers->Remove(1), S_OK);
    EXPECT_EQ(store->IsRemoved(ObjectIdFromText(correctionsId.c_str())), 1u);
}

TEST_F(SpeakerTest, CollectionsAreNamedFromTheStringsOrTheirPropertiesWhenSwitchedOn)
{
    AddSpeakerAndConfig(u"Left", PQ_BIAMP);
    com::ComPtr<IData> data;
    ASSERT_EQ(project->get_Data(data.Put()), S_OK);
    EXPECT_EQ(NameOf(speakers.Get()), u"SPEAKERS");
    EXPECT_EQ(NameOf(speakerConfigs.Get()), u"CONFIGS");
    EXPECT_EQ(NameOf(measurements.Get()), u"MEASUREMENTS");
    EXPECT_EQ(NameOf(data.Get()), u"Data");
    {
        CRegKey key;
        ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Tavo\\Pelmo"), ERROR_SUCCESS);
        key.SetDWORDValue("UseTypeLibNames", 1);
        // The setting is remembered after it has been read, and the calls above may have read it
        // already. Without the reset the new registry value could go unnoticed.
        ResetUseTypeLibNamesCache();
    }
    // Named again on every get.
    ASSERT_EQ(project->get_SpeakerEQs(speakers.Put()), S_OK);
    ASSERT_EQ(speaker->get_SpkrEQConfigs(speakerConfigs.Put()), S_OK);
    ASSERT_EQ(config->get_Measurements(measurements.Put()), S_OK);
    ASSERT_EQ(project->get_Data(data.Put()), S_OK);
    EXPECT_EQ(NameOf(speakers.Get()), u"SpeakerEQs");
    EXPECT_EQ(NameOf(speakerConfigs.Get()), u"SpkrEQConfigs");
    EXPECT_EQ(NameOf(measurements.Get()), u"Measurements");
    // The same text with the setting on or off, so this one name cannot show which source was
    // used. The three above can.
    EXPECT_EQ(NameOf(data.Get()), u"Data");
}

// A damaged file can name another class's object as a child collection: the owner's bind then
// fails with 4014 and the other object stays what it is.
TEST_F(SpeakerTest, ChildReferencesToAnotherClassAreRefused)
{
    AddSpeakerAndConfig(u"Left", PQ_BIAMP);
    com::ComPtr<IMeasurement> measurement;
    ASSERT_EQ(measurements->Add(com::ComBstr(u"M"), nullptr, measurement.Put()), S_OK);
    DATE stamp = 0;
    speaker->get_Timestamp(&stamp);
    const std::u16string speakerStream = StreamNameOf(speaker.Get());
    const std::u16string configStream = StreamNameOf(config.Get());
    const ObjectId measurementId = ObjectIdFromText(IdOf(measurement.Get()).Get());
    // A measurement's identity names an object that exists in this file. The reference can be
    // followed, and the bind has to fail on the class of what it finds.
    const std::vector<BYTE> wrong(measurementId.bytes.begin(), measurementId.bytes.end());
    file = SaveProject("wrong.pqp");

    struct Case
    {
        const char* name;
        bool speakerSide = false;
        Bytes bytes;
    };
    Case cases[2];
    cases[0].name = "speaker's configurations";
    cases[0].speakerSide = true;
    // Apart from the identity the stream is well formed: flag, identity, Locks of 0, then a flag
    // of 0 for no catalogue texts. The bind cannot fail for a short or garbled stream instead.
    cases[0].bytes.U32(0x80010001).F64(stamp).Text(u"Left").U16(1).Append(wrong).U32(0).U16(0);
    cases[1].name = "configuration's measurements";
    cases[1].bytes.U32(0x80030003).F64(stamp).Text(u"Bi amp").U16(0).U16(1).Append(wrong);
    // Completes the layout after the wrong identity: Locks of 0, an identity text of length 0 and
    // the ConfigID.
    cases[1].bytes.U32(0).U32(0).U32(PQ_BIAMP);
    HRESULT hr = E_FAIL;
    // Both intact streams are read before the first write. Each pass writes both streams, one
    // damaged and one intact, so the second pass also undoes the damage of the first.
    const std::vector<BYTE> goodSpeaker = ReadStream(file, speakerStream, &hr);
    const std::vector<BYTE> goodConfig = ReadStream(file, configStream, &hr);
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(WriteStream(file, speakerStream, c.speakerSide ? c.bytes.Get() : goodSpeaker),
                  S_OK);
        ASSERT_EQ(WriteStream(file, configStream, c.speakerSide ? goodConfig : c.bytes.Get()),
                  S_OK);
        auto project2 = NewProject();
        ASSERT_EQ(project2->OpenFile(folder.File("wrong.pqp")), S_OK);
        com::ComPtr<ISpeakerEQs> s;
        ASSERT_EQ(project2->get_SpeakerEQs(s.Put()), S_OK);
        com::ComPtr<ISpeakerEQ> sp;
        // Holds the result of whichever bind is meant to fail. For the damaged configuration the
        // speaker has to bind first, and the result is then replaced by that of the configuration.
        HRESULT bound = s->get_Item(1, sp.Put());
        if (!c.speakerSide) {
            ASSERT_EQ(bound, S_OK);
            com::ComPtr<ISpkrEQConfigs> cs;
            ASSERT_EQ(sp->get_SpkrEQConfigs(cs.Put()), S_OK);
            com::ComPtr<ISpkrEQConfig> cfg;
            bound = cs->get_Item(1, cfg.Put());
        }
        EXPECT_EQ(bound, PelmoErrorResult(4014));
        EXPECT_EQ(ErrorText(), u"The file format is not recognized");
        ASSERT_EQ(project2->CloseFile(), S_OK);
    }
}

} // namespace
