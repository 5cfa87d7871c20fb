// The shared sink of the data model's change events over a real project: every subscriber hears
// each change with its root, a subscriber that leaves is not called again, and the sink stops
// listening when it goes.
#include "ClassTestSupport.h"

#include "com/Bstr.h"
#include "pelmo/classes/RootInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"
#include "shell/DataModelEvents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace class_test;

namespace {

class Listener final : public IDataModelListener
{
public:
    void OnCollectionChanged(IUnknown* root, IUnknown*, LONG) override { Note("collection", root); }
    void OnItemChanged(IUnknown* root, IUnknown*, LONG) override { Note("item", root); }
    void OnRootChanged(IUnknown* root) override { Note("root", root); }

    std::vector<std::string> heard;
    std::vector<IUnknown*> roots;
    std::function<void()> onEvent;

private:
    void Note(const char* kind, IUnknown* root)
    {
        heard.emplace_back(kind);
        roots.push_back(com::QueryAs<IUnknown>(root).Get());
        if (onEvent)
            onEvent();
    }
};

class DataModelEventsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        project = NewProject();
        ASSERT_TRUE(project);
        ASSERT_EQ(project->get_Data(data.Put()), S_OK);
        identity = com::QueryAs<IUnknown>(project.Get()).Get();
    }
    void AddDatum(const char16_t* name)
    {
        com::ComPtr<IDatum> datum;
        ASSERT_EQ(data->Add(com::ComBstr(name), datum.Put()), S_OK);
    }

    TempFolder folder;
    com::ComPtr<IProject> project;
    com::ComPtr<IData> data;
    IUnknown* identity = nullptr;
};

TEST_F(DataModelEventsTest, EverySubscriberHearsEachChangeWithItsRoot)
{
    CDataModelEvents events;
    Listener explorer;
    Listener view;
    events.Subscribe(&explorer);
    events.Subscribe(&view);
    events.Subscribe(&view); // once only
    ASSERT_EQ(events.Advise(project.Get()), S_OK);
    ASSERT_EQ(events.Advise(project.Get()), S_OK); // still one connection
    EXPECT_TRUE(events.IsAdvised(project.Get()));

    AddDatum(u"Noise");
    ASSERT_FALSE(explorer.heard.empty());
    EXPECT_EQ(explorer.heard, view.heard);
    EXPECT_EQ(std::count(explorer.heard.begin(), explorer.heard.end(), "collection"), 1);
    for (IUnknown* root : explorer.roots)
        EXPECT_EQ(root, identity);

    // A view that closes a later subscriber while an event is passed on: that one is not called.
    Listener late;
    events.Subscribe(&late);
    const std::size_t before = view.heard.size();
    view.onEvent = [&] { events.Unsubscribe(&late); };
    AddDatum(u"Sweep");
    EXPECT_TRUE(late.heard.empty());
    EXPECT_GT(view.heard.size(), before);
    EXPECT_EQ(explorer.heard.size(), view.heard.size());
}

TEST_F(DataModelEventsTest, NothingIsHeardOnceUnadvisedOrGone)
{
    Listener view;
    {
        CDataModelEvents events;
        events.Subscribe(&view);
        ASSERT_EQ(events.Advise(project.Get()), S_OK);
        events.Unadvise(project.Get());
        EXPECT_FALSE(events.IsAdvised(project.Get()));
        AddDatum(u"Noise");
        EXPECT_TRUE(view.heard.empty());
        ASSERT_EQ(events.Advise(project.Get()), S_OK);
    }
    // The sink went with its connection: a later change reaches nobody and breaks nothing.
    AddDatum(u"Sweep");
    EXPECT_TRUE(view.heard.empty());

    CDataModelEvents events;
    EXPECT_EQ(events.Advise(nullptr), E_POINTER);
}

} // namespace
