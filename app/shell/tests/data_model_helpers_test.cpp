/*
 * Checks the helpers that name, find, classify and walk the items of the data model, using real
 * projects and specifications. An item name joins a format chosen by id with a number or letter
 * code, and MakeUniqueItemName has to find a number the collection does not have yet. The image
 * tests go through one object of each kind and then look up members by name. The walk at the end
 * hands items to Record, whose return value tells it to go on, remove the item or stop.
 */
#include "ClassTestSupport.h"

#include "mfc/Ansi.h"
#include "pelmo/classes/BoxCfgInterfaces.h"
#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/RootInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"
#include "shell/DataModelHelpers.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(ItemNames, FormatsAndLetterCodes)
{
    EXPECT_EQ(FormatItemName("", 544, 4, 0), "New Model 4");
    EXPECT_EQ(FormatItemName("", 540, 1, 1), "Measurement A");
    EXPECT_EQ(FormatItemName("", 540, 26, 1), "Measurement Z");
    EXPECT_EQ(FormatItemName("", 540, 27, 1), "Measurement AA");
    // With style 2 the first argument is the name itself and only the number is added.
    EXPECT_EQ(FormatItemName("Left ", 0, 12, 2), "Left 12");
    std::set<std::string> codes;
    // Codes of one or two letters number 26 + 676 = 702, so 2000 also covers longer ones.
    for (unsigned n = 1; n <= 2000; ++n)
        codes.insert(FormatItemName("", 540, n, 1));
    EXPECT_EQ(codes.size(), 2000u) << "every number its own code";
    EXPECT_EQ(ItemNameFormat(999), "");
}

class UniqueNames : public testing::Test
{
protected:
    void SetUp() override
    {
        project = class_test::NewProject();
        ASSERT_EQ(project->get_Data(data.Put()), S_OK);
        collection = com::QueryAs<_Collection>(data.Get());
        ASSERT_TRUE(collection);
    }
    void Add(const std::string& name)
    {
        com::ComPtr<IDatum> datum;
        com::ComBstr text(Utf8ToUtf16(name).c_str());
        ASSERT_EQ(data->Add(text.Get(), datum.Put()), S_OK);
    }
    bool Taken(const std::string& name)
    {
        com::ComBstr text(Utf8ToUtf16(name).c_str());
        com::ComVariant found;
        collection->FindName(text.Get(), &found);
        // The answer is read from the variant, not the call's result: only an object that is not
        // null counts as found.
        return found.vt == VT_DISPATCH && found.pdispVal;
    }

    com::ComPtr<IProject> project;
    com::ComPtr<IData> data;
    com::ComPtr<_Collection> collection;
};

TEST_F(UniqueNames, BisectionFindsTheNextFreeNumber)
{
    std::string name;
    ASSERT_TRUE(MakeUniqueItemName(collection.Get(), &name, 0));
    EXPECT_EQ(name, "New Item 1") << "an empty collection";
    for (int n = 1; n <= 3; ++n)
        Add("New Item " + std::to_string(n));
    // With 0 as the last argument the old content of name is ignored and the collection decides
    // the format; with 2, further down, name is read as the base.
    ASSERT_TRUE(MakeUniqueItemName(collection.Get(), &name, 0));
    EXPECT_EQ(name, "New Item 4");
    Add("New Item 5");
    Add("New Item 1024");
    ASSERT_TRUE(MakeUniqueItemName(collection.Get(), &name, 0));
    // Bisection counts on the taken numbers coming first without a gap. With 1, 2, 3, 5 and 1024
    // taken that does not hold, so only a free name is expected, not the lowest, 4.
    EXPECT_FALSE(Taken(name)) << name << ": with gaps, some free number";
    name = "Base ";
    ASSERT_TRUE(MakeUniqueItemName(collection.Get(), &name, 2));
    EXPECT_EQ(name, "Base 1");

    com::ComPtr<IBoxCfgs> configs;
    ASSERT_EQ(project->get_BoxCfgs(configs.Put()), S_OK);
    const auto configCollection = com::QueryAs<_Collection>(configs.Get());
    // The format belongs to the kind of collection: 535 is the one that yields Tavo Configuration.
    EXPECT_EQ(ItemNameFormatId(configCollection.Get()), 535u);
    ASSERT_TRUE(MakeUniqueItemName(configCollection.Get(), &name, 0));
    EXPECT_EQ(name, "Tavo Configuration 1");
}

TEST(ItemImages, ByInterface)
{
    const auto project = class_test::NewProject();
    const auto specifications = class_test::NewSpecifications();
    com::ComPtr<IData> data;
    ASSERT_EQ(project->get_Data(data.Put()), S_OK);
    com::ComPtr<IDatum> datum;
    com::ComBstr name(u"x");
    ASSERT_EQ(data->Add(name.Get(), datum.Put()), S_OK);
    com::ComPtr<IMicrophones> microphones;
    ASSERT_EQ(specifications->get_Microphones(microphones.Put()), S_OK);
    com::ComPtr<IMicrophone> microphone;
    ASSERT_EQ(microphones->Add(name.Get(), microphone.Put()), S_OK);
    const struct
    {
        IUnknown* object;
        int image;
    } cases[] = {{nullptr, 4},        {data.Get(), 0},           {datum.Get(), 3},
                 {project.Get(), 15}, {specifications.Get(), 6}, {microphone.Get(), 9}};
    for (const auto& c : cases) {
        // No case expects -2, so an image left unset fails.
        int image = -2;
        GetItemImage(&image, c.object);
        EXPECT_EQ(image, c.image);
    }
    EXPECT_TRUE(HasDispatchName(com::QueryAs<IDispatch>(datum.Get()).Get(), u"Data"));
    EXPECT_FALSE(HasDispatchName(com::QueryAs<IDispatch>(datum.Get()).Get(), u"NoSuchMember"));
    DISPID member = 0;
    EXPECT_TRUE(FindDispatchMember(com::QueryAs<IDispatch>(datum.Get()).Get(), u"Data", &member));
    EXPECT_EQ(member, 39);
    EXPECT_FALSE(FindDispatchMember(com::QueryAs<IDispatch>(datum.Get()).Get(), u"data", &member))
        << "case-sensitive";
    EXPECT_EQ(GetDispatchTypeName(com::QueryAs<IDispatch>(datum.Get()).Get()), u"IDatum");
}

} // namespace

namespace {

struct Visits
{
    std::vector<std::u16string> names;
    std::u16string removeName;
    std::u16string abortName;
};

int Record(_Collectable* item, void* user)
{
    auto& visits = *static_cast<Visits*>(user);
    com::ComBstr name;
    item->get_Name(name.Put());
    const std::u16string text = name.Get() ? name.Get() : u"";
    // The name is noted before the decision, so the item that aborts the walk is counted too.
    visits.names.push_back(text);
    if (text == visits.abortName)
        return kWalkAbort;
    return text == visits.removeName ? kWalkRemove : 0;
}

TEST_F(UniqueNames, TheWalkVisitsRemovesAndAborts)
{
    Add("A");
    Add("B");
    Add("C");
    com::ComPtr<IUnknown> members;
    ASSERT_EQ(collection->get__NewEnum(members.Put()), S_OK);
    Visits visits;
    visits.removeName = u"B";
    EXPECT_TRUE(ForEachItem(collection.Get(), Record, members.Get(), &visits));
    EXPECT_EQ(visits.names, (std::vector<std::u16string>{u"A", u"B", u"C"}))
        << "the element after the removed one is visited";
    EXPECT_FALSE(Taken("B"));
    EXPECT_TRUE(Taken("C"));

    Visits aborted;
    aborted.abortName = u"A";
    // The first enumerator has been walked to its end, so the second walk gets a new one.
    ASSERT_EQ(collection->get__NewEnum(members.Put()), S_OK);
    EXPECT_TRUE(ForEachItem(collection.Get(), Record, members.Get(), &aborted))
        << "the walk's answer is not passed on";
    EXPECT_EQ(aborted.names.size(), 1u) << "stops at once";

    Visits none;
    // The result is TRUE although no item is visited, so it says nothing about how many there
    // were.
    EXPECT_TRUE(ForEachCollectionItem(collection.Get(), Record, nullptr, &none));
    EXPECT_TRUE(none.names.empty()) << "no links to the data collection";
}

} // namespace
