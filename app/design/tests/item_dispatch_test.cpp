// The collection wrappers over a real project: empty wrappers answer their defaults, links
// resolve to their targets, a search by identifier finds the link, and reading data leaves the
// root's array type as it was.
#include "design/ItemDispatch.h"

#include "DesignModelFixture.h"

#include "shell/ComError.h"
#include "shell/IdFromText.h"
#include "shell/SafeArrayType.h"

namespace {

using namespace design_test;

class ItemDispatchTest : public DesignModelFixture
{
protected:
    // Each test of this fixture starts with a design already made, which CLinkArray reads through
    // design.
    void SetUp() override
    {
        DesignModelFixture::SetUp();
        MakeDesign(PQ_TRIAMP);
    }
    // The interface hands the identifier out as text, so it is converted to UTF-8 and parsed back
    // into a GUID, the form that GetID and FindById work with.
    static GUID IdOfItem(_Collectable* item)
    {
        com::ComBstr text;
        EXPECT_EQ(item->get_ID(text.Put()), S_OK);
        GUID id{};
        EXPECT_TRUE(IdFromText(&id, com::Utf8FromBstr(text.Get()).c_str()));
        return id;
    }
    // The array type is a setting of the project's root, reached by querying the project for
    // _Root. It is read afresh on each call, so a test sees the value in force at that moment.
    LONG ArrayType()
    {
        com::ComPtr<_Root> root = com::QueryAs<_Root>(project.Get());
        LONG type = -1;
        EXPECT_EQ(root->get_SafeArrayType(&type), S_OK);
        return type;
    }
};

// No fixture is needed, because the wrapper holds no item and the arrays get a null design. Both
// kinds of array must cope with that null when counting and when searching.
TEST(ItemDispatchEmpty, AnswersTheDefaults)
{
    const CItemDispatch empty;
    EXPECT_EQ(empty.GetSampleRate(), 48000.0f);
    EXPECT_EQ(empty.GetScale(), 1.0f);
    EXPECT_EQ(empty.GetID(), GUID{});
    EXPECT_EQ(empty.GetFQName(), "");
    EXPECT_FALSE(empty.HasData());
    EXPECT_FALSE(empty.GetTarget());
    for (LinkArrayKind kind : {LinkArrayKind::measureLinks, LinkArrayKind::correctionGroups}) {
        const CLinkArray none(nullptr, kind);
        EXPECT_EQ(none.GetCount(), 0);
        com::ComPtr<_Collectable> found;
        EXPECT_FALSE(none.FindById(GUID{1, 2, 3, {}}, found));
    }
}

// The wrapper of a link answers with its target's identifier, rate and name. FindById also takes
// the target's identifier, but what it hands back is the link.
TEST_F(ItemDispatchTest, ALinkResolvesToItsMeasurement)
{
    // 44100 differs from the 48000 an empty wrapper answers, so the rate check below can't pass on
    // the default.
    auto measurement = AddMeasurement(u"Left", 0, 44100);
    auto link = Link(measurement.Get());
    const CLinkArray links(design.Get(), LinkArrayKind::measureLinks);
    ASSERT_EQ(links.GetCount(), 1);
    // Items are numbered from 1.
    const CItemDispatch item = links.GetItem(1);
    const auto measured = com::QueryAs<_Collectable>(measurement.Get());
    EXPECT_EQ(item.GetID(), IdOfItem(measured.Get()));
    EXPECT_NE(item.GetID(), IdOfItem(com::QueryAs<_Collectable>(link.Get()).Get()));
    EXPECT_EQ(item.GetSampleRate(), 44100.0f);
    EXPECT_NE(item.GetFQName().find("Left"), std::string::npos) << item.GetFQName();
    EXPECT_TRUE(item.HasData());

    com::ComPtr<_Collectable> found;
    EXPECT_TRUE(links.FindById(IdOfItem(measured.Get()), found));
    EXPECT_EQ(found.Get(), com::QueryAs<_Collectable>(link.Get()).Get());
    EXPECT_FALSE(links.FindById(GUID{7, 7, 7, {}}, found));
}

TEST_F(ItemDispatchTest, GroupsAndTheirChildrenAreFoundByIdentifier)
{
    auto measurement = AddMeasurement(u"Left");
    auto correction = AddCorrection(u"Left corr", measurement.Get());
    auto group = AddGroup(u"Set 1");
    LinkCorrection(group.Get(), correction.Get());

    const CLinkArray groups(design.Get(), LinkArrayKind::correctionGroups);
    ASSERT_EQ(groups.GetCount(), 1);
    com::ComPtr<_Collectable> found;
    EXPECT_TRUE(groups.FindById(IdOfItem(com::QueryAs<_Collectable>(group.Get()).Get()), found));
    EXPECT_EQ(groups.GetItem(1).GetName(), "Set 1");

    // A group's wrapper gives its corrections as another CLinkArray, which counts and searches
    // like the ones built on the design.
    const CLinkArray children = groups.GetItem(1).GetChildren();
    ASSERT_EQ(children.GetCount(), 1);
    const CItemDispatch child = children.GetItem(1);
    const GUID correctionId = IdOfItem(com::QueryAs<_Collectable>(correction.Get()).Get());
    EXPECT_EQ(child.GetID(), correctionId);
    EXPECT_TRUE(child.HasMeasurement());
    EXPECT_EQ(child.GetMeasurement().GetID(),
              IdOfItem(com::QueryAs<_Collectable>(measurement.Get()).Get()));
    EXPECT_TRUE(children.FindById(correctionId, found));
}

// The design already has a link to A when the list is built on it. Once B is added the count is 1,
// not 2, so added items replace the design's links as the source of answers, and a copy keeps
// them.
TEST_F(ItemDispatchTest, AnAddedListAnswersFromItsItemsAlone)
{
    auto a = AddMeasurement(u"A");
    auto b = AddMeasurement(u"B");
    Link(a.Get());
    CLinkArray list(design.Get(), LinkArrayKind::measureLinks);
    list.Add(b.Get());
    ASSERT_EQ(list.GetCount(), 1);
    const GUID idB = IdOfItem(com::QueryAs<_Collectable>(b.Get()).Get());
    EXPECT_EQ(list.GetItem(1).GetID(), idB);
    com::ComPtr<_Collectable> found;
    EXPECT_TRUE(list.FindById(idB, found));
    const CLinkArray copy(list);
    EXPECT_EQ(copy.GetCount(), 1);
    EXPECT_EQ(copy.GetItem(1).GetID(), idB);
}

TEST_F(ItemDispatchTest, ReadingDataPutsTheRootsArrayTypeBack)
{
    auto measurement = AddMeasurement(u"Left");
    com::ComPtr<_Root> root = com::QueryAs<_Root>(project.Get());
    // The root is set to a type other than the VT_R8 that GetData delivers, otherwise a missing
    // restore would go unnoticed.
    ASSERT_EQ(root->put_SafeArrayType(PQ_R4), S_OK);
    com::ComVariant data;
    EXPECT_TRUE(CItemDispatch(measurement.Get()).GetData(data));
    EXPECT_EQ(V_VT(&data), VT_ARRAY | VT_R8);
    EXPECT_EQ(ArrayType(), PQ_R4);

    // An error inside the scope restores it too.
    try {
        // The scope ends while the exception unwinds, so the old type is back before the handler
        // runs.
        const CSafeArrayTypeScope doubles(root.Get(), PQ_R8);
        EXPECT_EQ(ArrayType(), PQ_R8);
        throw _com_error(E_FAIL);
    } catch (const _com_error&) {
    }
    EXPECT_EQ(ArrayType(), PQ_R4);
}

} // namespace
