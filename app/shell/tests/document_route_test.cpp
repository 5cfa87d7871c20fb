// Documents, views and the route of a command through the active child window: fake
// documents, views and frames that note which of them ran a command.
#include "shell/Document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// A target that handles the ids given, noting its name when it runs one.
template <class Base> class NamedTarget : public Base
{
public:
    NamedTarget(std::string name, Log& log) : m_name(std::move(name)), m_log(log) {}
    void Handle(std::initializer_list<unsigned> ids)
    {
        for (unsigned id : ids)
            this->OnCommand(id,
                            [this, id] { m_log.push_back(m_name + ":" + std::to_string(id)); });
    }

protected:
    std::string m_name;
    Log& m_log;
};

using Named = NamedTarget<CCompositeTarget>;
using FakeDocument = NamedTarget<CDocument>;

class FakeView final : public Named, public IDocView
{
public:
    FakeView(std::string name, Log& log, QWidget* widget = nullptr)
        : Named(std::move(name), log), m_pWidget(widget)
    {
    }
    void OnUpdate(QWidget*, std::uintptr_t hint, const void* object) override
    {
        m_log.push_back(m_name + " hint " + std::to_string(hint) +
                        (object != nullptr ? " with object" : ""));
        if (onUpdate)
            onUpdate();
    }
    QWidget* ViewWidget() const override { return m_pWidget; }
    using Named::OnUpdate;
    std::function<void()> onUpdate;

private:
    QWidget* m_pWidget;
};

class FakeChild final : public IChildRoute
{
public:
    CommandTarget* ActiveView() const override { return view; }
    CommandTarget* ActiveDocument() const override { return document; }
    CommandTarget* ChildFrame() const override { return frame; }
    CommandTarget* view = nullptr;
    CommandTarget* document = nullptr;
    CommandTarget* frame = nullptr;
};

class RouteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        child.view = &view;
        child.document = &document;
        child.frame = &frame;
        router.SetRouteProvider(
            [this] { return MakeCommandRoute(active, &workspace, &mainFrame, &application); });
    }
    std::string RunAndTake(unsigned id)
    {
        log.clear();
        router.Run(id);
        return log.empty() ? "nobody" : log.front();
    }

    Log log;
    FakeView view{"view", log};
    FakeDocument document{"document", log};
    Named frame{"frame", log};
    FakeDocument workspace{"workspace", log};
    Named mainFrame{"main", log};
    Named application{"app", log};
    FakeChild child;
    const IChildRoute* active = &child;
    CommandRouter router;
};

TEST_F(RouteTest, TheActiveChildsViewWinsOverItsDocumentFrameMainFrameAndApplication)
{
    // Each id is known from a given target of the route onwards; the first one asked runs it.
    view.Handle({1});
    document.Handle({1, 2});
    frame.Handle({1, 2, 3});
    mainFrame.Handle({1, 2, 3, 4});
    application.Handle({1, 2, 3, 4, 5});
    workspace.Handle({1, 2, 3, 4, 5});
    const std::pair<unsigned, const char*> cases[] = {
        {1, "view:1"}, {2, "document:2"}, {3, "frame:3"}, {4, "main:4"}, {5, "app:5"},
    };
    for (const auto& [id, expected] : cases) {
        SCOPED_TRACE(id);
        EXPECT_EQ(RunAndTake(id), expected);
        EXPECT_TRUE(router.Update(id).IsEnabled());
    }
    EXPECT_EQ(RunAndTake(6), "nobody");
    EXPECT_FALSE(router.Update(6).IsEnabled());
}

TEST_F(RouteTest, WithoutAChildTheWorkspaceDocumentIsAsked)
{
    view.Handle({1});
    document.Handle({1});
    workspace.Handle({1, 2});
    mainFrame.Handle({2, 3});
    EXPECT_EQ(RunAndTake(1), "view:1");
    // With a child the workspace document is not on the route.
    EXPECT_EQ(RunAndTake(2), "main:2");
    active = nullptr;
    EXPECT_EQ(RunAndTake(1), "workspace:1");
    EXPECT_EQ(RunAndTake(2), "workspace:2");
    EXPECT_EQ(RunAndTake(3), "main:3");
    // A child whose view and frame are gone still routes to its document.
    active = &child;
    child.view = nullptr;
    child.frame = nullptr;
    EXPECT_EQ(RunAndTake(1), "document:1");
}

TEST_F(RouteTest, ACompositeFrameAsksItsTargetsInItsOwnOrder)
{
    // A chart frame with two tabs: the second tab's view before the first, then the sub-document.
    Named firstTab{"tab1", log};
    Named secondTab{"tab2", log};
    Named subDocument{"sub", log};
    firstTab.Handle({10, 11});
    secondTab.Handle({10, 12});
    subDocument.Handle({10, 11, 12, 13});
    frame.SetParts({&secondTab, &firstTab, &subDocument});
    frame.Handle({14});
    child.view = nullptr;
    const std::pair<unsigned, const char*> cases[] = {
        {10, "tab2:10"}, {11, "tab1:11"}, {12, "tab2:12"}, {13, "sub:13"}, {14, "frame:14"},
    };
    for (const auto& [id, expected] : cases) {
        SCOPED_TRACE(id);
        EXPECT_EQ(RunAndTake(id), expected);
    }
    // The parts' update handlers answer in the same order.
    firstTab.OnUpdate(20, [](CommandUpdate& u) { u.Enable(true); });
    secondTab.OnUpdate(20, [](CommandUpdate& u) { u.Enable(false); });
    EXPECT_FALSE(router.Update(20).IsEnabled());
}

TEST(Document, UpdateAllViewsReachesEveryViewButTheSender)
{
    Log log;
    auto* senderWidget = reinterpret_cast<QWidget*>(0x1000);
    FakeView first{"first", log};
    FakeView second{"second", log, senderWidget};
    FakeView third{"third", log};
    CDocument document;
    document.AddView(&first);
    document.AddView(&second);
    document.AddView(&second); // once only
    document.AddView(&third);
    const int object = 7;
    document.UpdateAllViews(senderWidget, 257, &object);
    EXPECT_EQ(log, (Log{"first hint 257 with object", "third hint 257 with object"}));

    // A view that closes another during the pass: the closed one is not reached.
    log.clear();
    first.onUpdate = [&] { document.RemoveView(&third); };
    document.UpdateAllViews(nullptr, 285);
    EXPECT_EQ(log, (Log{"first hint 285", "second hint 285"}));
    EXPECT_EQ(document.Views().size(), 2u);
}

TEST(Document, TheListSendsAHintToTheViewsOfEveryOpenDocument)
{
    Log log;
    FakeView a{"a", log};
    FakeView b{"b", log};
    CDocument one;
    CDocument two;
    one.AddView(&a);
    two.AddView(&b);
    CDocumentList list;
    list.Add(&one);
    list.Add(&two);
    list.Add(&one);
    list.UpdateAllViews(285);
    EXPECT_EQ(log, (Log{"a hint 285", "b hint 285"}));
    list.Remove(&one);
    log.clear();
    list.UpdateAllViews(257);
    EXPECT_EQ(log, (Log{"b hint 257"}));
}

} // namespace
