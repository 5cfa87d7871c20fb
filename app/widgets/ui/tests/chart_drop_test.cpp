// Data-model items dragged onto a chart view or a legend: held while the drag is over the view,
// offered to the sub-document once per entry, handed over on the drop, let go on leaving.
#include "chart_window_fixture.h"

#include "widgets/ui/ItemDrop.h"

#include <QDragEnterEvent>
#include <QMimeData>

namespace {

class CountedItem final : public IUnknown
{
public:
    HRESULT QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    ULONG refs = 1; // the test's own
};

TEST(ItemDropModelTest, HoldsTheItemAsksOncePerEntryAndLetsItGo)
{
    BroadcastingSubDoc subDoc;
    CountedItem refused, wanted;
    subDoc.wanted = &wanted;
    CItemDropModel drop;

    // Refused: no effect, the item held until the drag leaves.
    EXPECT_EQ(drop.DragEnter(&refused, &subDoc), DROPEFFECT_NONE);
    EXPECT_EQ(drop.DragOver(), DROPEFFECT_NONE);
    EXPECT_EQ(refused.refs, 2u);
    EXPECT_FALSE(drop.Drop(&subDoc));
    EXPECT_TRUE(subDoc.accepted.empty()) << "dropping a refused item does nothing";
    EXPECT_EQ(refused.refs, 1u);
    drop.DragEnter(&refused, &subDoc);
    drop.DragLeave();
    EXPECT_EQ(refused.refs, 1u);

    // Taken: a link on entry, a copy while over, the item handed over on the drop.
    subDoc.acceptQuestions = 0;
    EXPECT_EQ(drop.DragEnter(&wanted, &subDoc), DROPEFFECT_LINK);
    EXPECT_EQ(drop.DragEnter(&wanted, &subDoc), DROPEFFECT_LINK);
    EXPECT_EQ(subDoc.acceptQuestions, 2) << "asked at every entry";
    EXPECT_EQ(wanted.refs, 2u) << "the same item is held once";
    EXPECT_EQ(drop.DragOver(), DROPEFFECT_COPY);
    EXPECT_EQ(subDoc.acceptQuestions, 2) << "not asked while over";
    // Another item replaces the held one.
    drop.DragEnter(&refused, &subDoc);
    EXPECT_EQ(wanted.refs, 1u);
    EXPECT_EQ(drop.DragOver(), DROPEFFECT_NONE);
    drop.DragEnter(&wanted, &subDoc);
    EXPECT_TRUE(drop.Drop(&subDoc));
    EXPECT_EQ(subDoc.accepted, std::vector<IUnknown*>{&wanted});
    EXPECT_EQ(wanted.refs, 1u);
    EXPECT_EQ(refused.refs, 1u);

    // Without a sub-document nothing is taken.
    EXPECT_EQ(drop.DragEnter(&wanted, nullptr), DROPEFFECT_NONE);
    drop.DragLeave();
}

class ChartDropTest : public ChartWindowFixture
{
protected:
    void SetUp() override
    {
        ChartWindowFixture::SetUp();
        m_subDoc.wanted = &m_wanted;
        // The format names the item by the first byte of its block here.
        SetDragItemResolver([this](const QMimeData* data) -> com::ComPtr<IUnknown> {
            const QByteArray block = data->data("Tavo::RCF_PELMO");
            if (block.isEmpty())
                return {};
            return block[0] == 'w' ? com::ComPtr<IUnknown>(&m_wanted)
                                   : com::ComPtr<IUnknown>(&m_refused);
        });
    }
    void TearDown() override { SetDragItemResolver({}); }

    static std::unique_ptr<QMimeData> Data(const char* block)
    {
        auto data = std::make_unique<QMimeData>();
        data->setData("Tavo::RCF_PELMO", QByteArray(block));
        return data;
    }

    CountedItem m_wanted, m_refused;
};

TEST_F(ChartDropTest, ChartViewsAndLegendsHandTheDroppedItemToTheirSubDocument)
{
    CTavoFrame* frame = MakeFrame({"Measurements", "Corrections"});
    // The legend's drags arrive through its viewport.
    struct Target
    {
        const char* name;
        QWidget* events;
        CItemDropModel* drop;
    };
    const std::vector<Target> targets = {
        {"chart view", View(frame, 0), &View(frame, 0)->Drop()},
        {"legend", Legend(frame, 1)->viewport(), &Legend(frame, 1)->Drop()},
    };
    const QPoint at(20, 20);
    for (const Target& target : targets) {
        SCOPED_TRACE(target.name);
        m_subDoc.accepted.clear();
        const std::unique_ptr<QMimeData> wanted = Data("w");
        QDragEnterEvent enter(at, Qt::CopyAction, wanted.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target.events, &enter);
        EXPECT_TRUE(enter.isAccepted());
        EXPECT_EQ(enter.dropAction(), Qt::CopyAction) << "the tree offers copies only";
        EXPECT_EQ(target.drop->GetDragItem(), &m_wanted);
        QDragMoveEvent move(at, Qt::CopyAction, wanted.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target.events, &move);
        EXPECT_TRUE(move.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, wanted.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target.events, &drop);
        EXPECT_TRUE(drop.isAccepted());
        EXPECT_EQ(m_subDoc.accepted, std::vector<IUnknown*>{&m_wanted});
        EXPECT_EQ(m_wanted.refs, 1u);

        // A refused item shows no effect and is let go at once.
        const std::unique_ptr<QMimeData> refused = Data("r");
        QDragEnterEvent refusedEnter(at, Qt::CopyAction | Qt::LinkAction, refused.get(),
                                     Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target.events, &refusedEnter);
        EXPECT_FALSE(refusedEnter.isAccepted());
        EXPECT_EQ(m_refused.refs, 1u);

        // Where the source offers a link, entering shows one; leaving lets the item go.
        QDragEnterEvent linkEnter(at, Qt::CopyAction | Qt::LinkAction, wanted.get(), Qt::LeftButton,
                                  Qt::NoModifier);
        QApplication::sendEvent(target.events, &linkEnter);
        EXPECT_EQ(linkEnter.dropAction(), Qt::LinkAction);
        EXPECT_EQ(m_wanted.refs, 2u);
        QDragLeaveEvent leave;
        QApplication::sendEvent(target.events, &leave);
        EXPECT_EQ(m_wanted.refs, 1u);
    }

    // A legend told to drop elsewhere hands the item there, not to its chart's sub-document.
    BroadcastingSubDoc elsewhere;
    elsewhere.wanted = &m_wanted;
    m_subDoc.accepted.clear();
    Legend(frame, 1)->SetDropTarget(&elsewhere);
    {
        const std::unique_ptr<QMimeData> wanted = Data("w");
        QWidget* events = Legend(frame, 1)->viewport();
        QDragEnterEvent enter(at, Qt::CopyAction, wanted.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(events, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, wanted.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(events, &drop);
        EXPECT_EQ(elsewhere.accepted, std::vector<IUnknown*>{&m_wanted});
        EXPECT_TRUE(m_subDoc.accepted.empty());
    }
    Legend(frame, 1)->SetDropTarget(nullptr);
    EXPECT_EQ(Legend(frame, 1)->GetSubDoc(), &m_subDoc);

    // Data without the format carries no item.
    QMimeData text;
    text.setText("not an item");
    QDragEnterEvent plain(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(View(frame, 0), &plain);
    EXPECT_FALSE(plain.isAccepted());
}

TEST_F(ChartDropTest, TwoViewsOfOneSubDocumentAskOncePerEntryEach)
{
    CTavoFrame* frame = MakeFrame({"Measurements", "Corrections"});
    const std::unique_ptr<QMimeData> wanted = Data("w");
    m_subDoc.acceptQuestions = 0;
    for (CTavoChartView* view : {View(frame, 0), View(frame, 1), View(frame, 0)}) {
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, wanted.get(), Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(view, &enter);
        for (int i = 0; i < 3; ++i) {
            QDragMoveEvent move(QPoint(10 + i, 10), Qt::CopyAction, wanted.get(), Qt::LeftButton,
                                Qt::NoModifier);
            QApplication::sendEvent(view, &move);
        }
        QDragLeaveEvent leave;
        QApplication::sendEvent(view, &leave);
    }
    EXPECT_EQ(m_subDoc.acceptQuestions, 3);
    EXPECT_EQ(m_wanted.refs, 1u);
}

} // namespace
