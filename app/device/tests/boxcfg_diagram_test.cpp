// The configuration diagram without its window: box places per mode, the hit test, selection and
// its notification, arrow keys, opening an output, what may be pasted or dropped where, and where
// the lines and the speaker drawing of a box go.
#include "BoxCfgDiagramSupport.h"

#include "device/BoxCfgCtrlModel.h"

#include "pelmo/classes/RoomInterfaces.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

namespace {

using namespace boxcfg_diagram_test;

// A thousand by five hundred units, so box edges are easily read as fractions: 650 is 0.65 of the
// width and 25 is 0.05 of the height.
const CRect kClient(0, 0, 1000, 500);

// Tests call the mouse and key handlers directly with a client rectangle, while sink gathers
// message texts and notified the selection changes. Row 0 is the EQ column and row 1 the speaker
// boxes; indices 0 to 3 are the left, left subwoofer, right subwoofer and right positions.
class BoxCfgDiagramTest : public DiagramFixture
{
protected:
    void Build(LONG mode)
    {
        // The mode goes into the configuration before SetDocument builds the boxes from it. A test
        // may call Build repeatedly; notified is not emptied by it.
        SetMode(mode);
        diagram.m_bSelectable = TRUE;
        diagram.m_onSelChange = [this](int row, int index) { notified.emplace_back(row, index); };
        diagram.SetDocument(doc.get());
    }
    CPoint CentreOf(int row, int index) const
    {
        // The box must exist in the current mode, since GetFilter gives null for an absent one.
        const CRect r = diagram.GetFilter(row, index)->GetRect(kClient);
        return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }

    RecordingSink sink;
    CBoxCfgCtrlModel diagram;
    std::vector<std::pair<int, int>> notified;
};

TEST_F(BoxCfgDiagramTest, EachModePlacesItsBoxes)
{
    using Places = std::map<std::pair<int, int>, CRect>;
    // The EQ column is one tall box, found at the same place for each index that the mode uses.
    const CRect eq(10, 25, 290, 495);
    // The mono mode lacks index 2 in both rows and puts its one subwoofer centrally, from 400 to
    // 900; tri-amp has no subwoofer boxes at all. The number 5 names no layout, so both rows stay
    // empty.
    const struct
    {
        LONG mode;
        Places places;
    } cases[] = {
        {PQ_BM_TRIAMP,
         {{{0, 0}, eq},
          {{0, 3}, eq},
          {{1, 0}, {300, 25, 640, 295}},
          {{1, 3}, {650, 25, 990, 295}}}},
        {PQ_BM_BIAMPSTEREO,
         {{{0, 0}, eq},
          {{0, 1}, eq},
          {{0, 2}, eq},
          {{0, 3}, eq},
          {{1, 0}, {300, 25, 640, 245}},
          {{1, 1}, {300, 250, 640, 495}},
          {{1, 2}, {650, 250, 990, 495}},
          {{1, 3}, {650, 25, 990, 245}}}},
        {PQ_BM_FULLRANGEMONO,
         {{{0, 0}, eq},
          {{0, 1}, eq},
          {{0, 3}, eq},
          {{1, 0}, {300, 25, 640, 245}},
          {{1, 1}, {400, 250, 900, 495}},
          {{1, 3}, {650, 25, 990, 245}}}},
        {5, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        Build(c.mode);
        EXPECT_EQ(diagram.GetMode(), c.mode);
        for (int row = 0; row < 2; ++row) {
            for (int index = 0; index < 4; ++index) {
                SCOPED_TRACE(testing::Message() << "box " << row << "," << index);
                const auto found = c.places.find({row, index});
                const CBoxCfgCtrlFilter* filter = diagram.GetFilter(row, index);
                ASSERT_EQ(filter != nullptr, found != c.places.end());
                if (filter) {
                    EXPECT_EQ(filter->GetRect(kClient), found->second);
                }
            }
        }
    }
    // The rectangle truncates toward zero from an offset client area.
    Build(PQ_BM_TRIAMP);
    // The client area is 99 by 99 from (7, 3). The left edge is 7 + 0.65 * 99 = 71.35, cut to 71,
    // and the top is 3 + 0.05 * 99 = 7.95, cut to 7, where rounding would give 8.
    EXPECT_EQ(diagram.GetFilter(1, 3)->GetRect(CRect(7, 3, 106, 102)), CRect(71, 7, 105, 61));
}

TEST_F(BoxCfgDiagramTest, TheOneSubwooferModeTiesTogetherTheOutputsOfEachPosition)
{
    // A dash stands for no output, so that an empty slot and a filled one compare as plain
    // strings.
    const auto itemOf = [](IBoxCfgSpkr* output) {
        return output ? IdOf(output) : std::u16string(u"-");
    };
    Build(PQ_BM_BIAMPMONO);
    // Indexed by position, with outputs numbered from 1 and in the expected order. Position 2 has
    // no box in this mode, so its list is empty and the loop leaves it out.
    const std::vector<std::vector<int>> monoItems = {{2, 3, 4}, {1, 4}, {}, {2, 3, 1}};
    auto bank = BankOf(config.Get(), 0);
    for (int position : {0, 1, 3}) {
        SCOPED_TRACE(position);
        const auto& further = diagram.GetFilter(1, position)->GetFurtherSpeakers();
        for (std::size_t k = 0; k < 3; ++k) {
            const auto& wanted = monoItems[static_cast<std::size_t>(position)];
            // Slots past the end of the list must be empty: the subwoofer at position 1 has two
            // further outputs, so its third slot is checked against the dash.
            EXPECT_EQ(itemOf(further[k].Get()), k < wanted.size()
                                                    ? IdOf(OutputOf(bank.Get(), wanted[k]).Get())
                                                    : std::u16string(u"-"));
        }
    }
    Build(PQ_BM_TRIAMP);
    EXPECT_FALSE(diagram.GetFilter(1, 0)->GetFurtherSpeakers()[0]);
}

TEST_F(BoxCfgDiagramTest, DistancesAreZeroInsideAndOnTheFarEdgesAndDisabledBoxesAreNeverHit)
{
    Build(PQ_BM_TRIAMP);
    const CBoxCfgCtrlFilter* left = diagram.GetFilter(1, 0); // 300-640 x 25-295
    // Distance is the sum of the horizontal and vertical gaps, not the straight line: (290, 20)
    // lies 10 left of and 5 above the box, giving 15. The right and bottom edges, 640 and 295,
    // still count as inside.
    const struct
    {
        CPoint point;
        DWORD distance;
    } cases[] = {
        {{300, 25}, 0},  {{639, 294}, 0}, {{640, 100}, 0}, {{400, 295}, 0}, {{640, 295}, 0},
        {{645, 100}, 5}, {{290, 20}, 15}, {{400, 300}, 5}, {{299, 25}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        EXPECT_EQ(left->HitTest(c.point, kClient), c.distance);
    }
    EXPECT_EQ(diagram.HitTest({400, 100}, 10, kClient), std::make_pair(1, 0));
    diagram.EnableFilter(1, 0, FALSE);
    // The largest DWORD puts a disabled box beyond the tolerance. The point is then 250 units from
    // the right speaker, so with a tolerance of 10 the index is -1.
    EXPECT_EQ(left->HitTest({400, 100}, kClient), 0xFFFFFFFFu);
    EXPECT_EQ(diagram.HitTest({400, 100}, 10, kClient), std::make_pair(1, -1));
    // A point between two boxes goes to the nearer one within the tolerance.
    diagram.EnableFilter(1, 0, TRUE);
    // x = 643 is 3 from the left box and 7 from the right one, which starts at 650; at 648 the
    // distances are 8 and 2. Both boxes are within the tolerance, so the nearer decides.
    EXPECT_EQ(diagram.HitTest({643, 100}, 10, kClient), std::make_pair(1, 0));
    EXPECT_EQ(diagram.HitTest({648, 100}, 10, kClient), std::make_pair(1, 3));
}

TEST_F(BoxCfgDiagramTest, AClickFarFromEveryBoxClearsTheSelectionAndStillNotifies)
{
    Build(PQ_BM_TRIAMP);
    diagram.OnLButtonDown(CentreOf(1, 3), kClient);
    EXPECT_TRUE(diagram.GetFilter(1, 3)->IsSelected());
    diagram.OnLButtonDown({995, 480}, kClient); // 185 below the right speaker
    EXPECT_EQ(diagram.GetSelectedIndex(), -1);
    EXPECT_FALSE(diagram.GetFilter(1, 3)->IsSelected());
    EXPECT_EQ(notified, (std::vector<std::pair<int, int>>{{1, 3}, {1, -1}}));
    // Within 10 units it still selects; the same box again notifies nothing.
    diagram.OnLButtonDown({985, 304}, kClient);
    diagram.OnLButtonDown({985, 304}, kClient);
    EXPECT_EQ(notified.back(), std::make_pair(1, 3));
    // Two earlier notifications plus one for the first of these clicks, which falls 9 below the
    // box that ends at 295.
    EXPECT_EQ(notified.size(), 3u);
}

TEST_F(BoxCfgDiagramTest, ArrowKeysMoveByTheModesLayout)
{
    using Box = std::pair<int, int>;
    // Down goes from a main speaker to the subwoofer on its side, and in the mono modes from
    // either side to the shared one at index 1. A key with nowhere to go leaves the selection, as
    // Down in tri-amp does. From no selection, index -1, the Up key lands on the first speaker.
    const struct
    {
        LONG mode;
        Box from;
        BoxCfgKey key;
        Box to;
    } cases[] = {
        {PQ_BM_TRIAMP, {1, 0}, BoxCfgKey::Down, {1, 0}},
        {PQ_BM_TRIAMP, {1, 3}, BoxCfgKey::Down, {1, 3}},
        {PQ_BM_TRIAMP, {1, 0}, BoxCfgKey::Right, {1, 3}},
        {PQ_BM_TRIAMP, {1, 3}, BoxCfgKey::Left, {1, 0}},
        {PQ_BM_TRIAMP, {1, 0}, BoxCfgKey::Left, {0, 0}},
        {PQ_BM_TRIAMP, {0, 0}, BoxCfgKey::Right, {1, 0}},
        {PQ_BM_TRIAMP, {1, -1}, BoxCfgKey::Up, {1, 0}},
        {PQ_BM_BIAMPMONO, {1, 0}, BoxCfgKey::Down, {1, 1}},
        {PQ_BM_FULLRANGEMONO, {1, 3}, BoxCfgKey::Down, {1, 1}},
        {PQ_BM_BIAMPMONO, {1, 1}, BoxCfgKey::Up, {1, 0}},
        {PQ_BM_BIAMPMONO, {1, 1}, BoxCfgKey::Right, {1, 1}},
        {PQ_BM_BIAMPSTEREO, {1, 0}, BoxCfgKey::Down, {1, 1}},
        {PQ_BM_BIAMPSTEREO, {1, 3}, BoxCfgKey::Down, {1, 2}},
        {PQ_BM_FULLRANGESTEREO, {1, 1}, BoxCfgKey::Right, {1, 2}},
        {PQ_BM_FULLRANGESTEREO, {1, 2}, BoxCfgKey::Up, {1, 3}},
        {PQ_BM_FULLRANGESTEREO, {1, 2}, BoxCfgKey::Left, {1, 1}},
        {PQ_BM_FULLRANGESTEREO, {1, 1}, BoxCfgKey::Left, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " from " << c.from.first << ","
                                        << c.from.second << " key " << static_cast<int>(c.key));
        Build(c.mode);
        diagram.SelectFilter(c.from.first, c.from.second);
        diagram.OnKeyDown(c.key);
        EXPECT_EQ(Box(diagram.GetSelectedRow(), diagram.GetSelectedIndex()), c.to);
    }
    // A hidden box is passed over: Down in the mono mode finds no other box and stays.
    Build(PQ_BM_BIAMPMONO);
    // The shared subwoofer is the one box below the left speaker, so hiding it leaves Down without
    // a target.
    diagram.ShowFilter(1, 1, FALSE);
    diagram.SelectFilter(1, 0);
    diagram.OnKeyDown(BoxCfgKey::Down);
    EXPECT_EQ(Box(diagram.GetSelectedRow(), diagram.GetSelectedIndex()), Box(1, 0));
}

TEST_F(BoxCfgDiagramTest, AReadOnlyControlShowsItsMessageOnEveryClickAndKeepsTheSelection)
{
    Build(PQ_BM_TRIAMP);
    diagram.SelectFilter(1, 0);
    // Forgets what SelectFilter may have reported, so the list shows the effect of the clicks.
    notified.clear();
    diagram.m_bSelectable = FALSE;
    diagram.OnLButtonDown(CentreOf(1, 3), kClient);
    EXPECT_TRUE(sink.m_texts.empty()) << "without the message flag a click does nothing";
    diagram.m_bReadOnlyMessage = TRUE;
    diagram.OnLButtonDown(CentreOf(1, 3), kClient);
    // The point (5, 5) is 25 units from the EQ box, beyond the tolerance, and still brings the
    // message, so it does not depend on hitting a box.
    diagram.OnRButtonDown({5, 5}, kClient);
    ASSERT_EQ(sink.m_texts.size(), 2u);
    EXPECT_EQ(sink.m_texts[0], kBoxCfgReadOnlyMessage);
    EXPECT_EQ(sink.m_helpIds[1], 51531u);
    EXPECT_EQ(diagram.GetSelectedIndex(), 0);
    EXPECT_TRUE(notified.empty());
}

TEST_F(BoxCfgDiagramTest, OpeningAnOutputHandsTheSheetItsSpeakersAndMarksTheFiltersStale)
{
    Build(PQ_BM_BIAMPSTEREO);
    std::vector<BoxCfgOutputRequest> requests;
    bool answer = false;
    // Plays the property sheet: the request is recorded, and answer decides between OK (true) and
    // Cancel (false).
    diagram.m_onOpenOutput = [&](const BoxCfgOutputRequest& r) {
        requests.push_back(r);
        return answer;
    };
    std::vector<std::string> warnings;
    diagram.m_onWarning = [&](const std::string& text) { warnings.push_back(text); };
    auto bank = BankOf(config.Get(), 0);
    auto sub = OutputOf(bank.Get(), 2);
    // A subwoofer in bypass whose enabled limit filter is a high-pass has no upper limit, the
    // state that brings the warning once the sheet is accepted.
    ASSERT_EQ(sub->put_Mode(PQ_FM_BYPASS), S_OK);
    ASSERT_EQ(sub->put_FilterEnable(1, 1), S_OK);
    ASSERT_EQ(sub->put_FilterMode(1, PQ_LFM_HIGHPASS), S_OK);
    ASSERT_EQ(bank->put_DataValid(1), S_OK);

    diagram.OnKeyDown(BoxCfgKey::Enter);
    EXPECT_TRUE(requests.empty()) << "Enter without a selection";
    diagram.OnLButtonDblClk(CentreOf(1, 1), kClient, true);
    EXPECT_TRUE(requests.empty()) << "a control on a property page opens nothing";

    diagram.OnLButtonDblClk(CentreOf(1, 1), kClient, false);
    ASSERT_EQ(requests.size(), 1u);
    com::ComBstr display;
    ASSERT_EQ(sub->get_DisplayName(display.Put()), S_OK);
    EXPECT_EQ(requests[0].caption, com::Utf8FromBstr(display.Get()) + ": Filter Properties");
    EXPECT_EQ(requests[0].configType, PQ_SUBWOOFER);
    EXPECT_EQ(requests[0].position, 1);
    // The subwoofer's request names the main speaker on its side as the first further output.
    EXPECT_EQ(IdOf(requests[0].further[0]), IdOf(OutputOf(bank.Get(), 1).Get()));
    // DataValid was set to 1 above. Cancel keeps it, while acceptance clears it, because filters
    // designed from the former settings no longer count as valid.
    LONG valid = -1;
    ASSERT_EQ(bank->get_DataValid(&valid), S_OK);
    EXPECT_EQ(valid, 1) << "Cancel changes nothing";
    EXPECT_TRUE(warnings.empty());

    answer = true;
    // Enter reopens the left subwoofer, which the double click has selected.
    diagram.OnKeyDown(BoxCfgKey::Enter);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(warnings, std::vector<std::string>{kBoxCfgSubwooferLimitWarning});
    ASSERT_EQ(bank->get_DataValid(&valid), S_OK);
    EXPECT_EQ(valid, 0);

    // A low-pass limit in place: no warning; the EQ column points to the Equalizer tab.
    ASSERT_EQ(sub->put_FilterMode(1, PQ_LFM_LOWPASS), S_OK);
    diagram.OnKeyDown(BoxCfgKey::Enter);
    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_EQ(requests[2].configType, PQ_SUBWOOFER);
    // The EQ box answers with a message in place of a request, hence still three requests.
    diagram.OnLButtonDblClk(CentreOf(0, 0), kClient, false);
    EXPECT_EQ(requests.size(), 3u);
    EXPECT_EQ(sink.m_texts, std::vector<std::string>{kBoxCfgEqTabMessage});
}

// CanPaste and GetDropEffect may judge the same object differently, so several objects are put to
// both. The document's m_assigned list shows which assignments were really made.
TEST_F(BoxCfgDiagramTest, PasteAndDropFollowTheirOwnRules)
{
    Build(PQ_BM_BIAMPSTEREO);
    auto bank = BankOf(config.Get(), 0);
    auto mainOutput = OutputOf(bank.Get(), 1); // bi-amp
    CBoxCfgCtrlFilter* leftSub = diagram.GetFilter(1, 1);
    CBoxCfgCtrlFilter* left = diagram.GetFilter(1, 0);
    const CPoint subPoint = CentreOf(1, 1), leftPoint = CentreOf(1, 0);

    // A single-amp correction: linked onto a subwoofer by drop, never pasted.
    EXPECT_EQ(diagram.GetDropEffect(subPoint, kClient, correction.Get()), kDropEffectLink);
    EXPECT_FALSE(leftSub->CanPaste(correction.Get()));
    EXPECT_EQ(diagram.GetDropEffect(leftPoint, kClient, correction.Get()), kDropEffectNone);
    diagram.Drop(subPoint, kClient, correction.Get());
    // No effect is allowed on the bi-amp position, so this drop must not add a second assignment.
    diagram.Drop(leftPoint, kClient, correction.Get());
    EXPECT_EQ(doc->m_assigned, std::vector<std::string>{"correction 0 1"});

    // A speaker pastes onto a subwoofer with any configuration, none without one.
    EXPECT_TRUE(leftSub->CanPaste(speaker.Get()));
    EXPECT_FALSE(leftSub->CanPaste(bareSpeaker.Get()));
    EXPECT_FALSE(left->CanPaste(speaker.Get())) << "a bi-amp position needs a bi-amp speaker";
    // A dragged speaker shows no effect where it could be pasted, and a drop still assigns it.
    EXPECT_EQ(diagram.GetDropEffect(subPoint, kClient, speaker.Get()), kDropEffectNone);
    leftSub->Paste(speaker.Get());
    EXPECT_EQ(doc->m_assigned.back(), "speaker 0 1");

    // A profile output of the same kind copies; the EQ column takes only profiles.
    EXPECT_EQ(diagram.GetDropEffect(leftPoint, kClient, OutputOf(bank.Get(), 4).Get()),
              kDropEffectCopy);
    EXPECT_EQ(diagram.GetDropEffect(subPoint, kClient, mainOutput.Get()), kDropEffectNone);
    EXPECT_TRUE(left->CanPaste(OutputOf(bank.Get(), 4).Get()));
    EXPECT_TRUE(left->CanPaste(speakerConfig.Get()) == FALSE);
    EXPECT_TRUE(diagram.GetFilter(1, 2)->CanPaste(speakerConfig.Get()) == FALSE)
        << "a speaker configuration must be of the position's own kind";
    EXPECT_TRUE(diagram.GetFilter(0, 0)->CanPaste(BankOf(config.Get(), 2).Get()));
    EXPECT_FALSE(diagram.GetFilter(0, 0)->CanPaste(speaker.Get()));
    EXPECT_FALSE(left->CanPaste(nullptr));

    // A delay set on output 4 alone serves as the mark that Drop really copied its settings to
    // output 1.
    ASSERT_EQ(OutputOf(bank.Get(), 4)->put_DelayMs(2.5f), S_OK);
    diagram.Drop(leftPoint, kClient, OutputOf(bank.Get(), 4).Get());
    FLOAT delay = 0;
    ASSERT_EQ(mainOutput->get_DelayMs(&delay), S_OK);
    EXPECT_FLOAT_EQ(delay, 2.5f);

    // Objects of another project are refused everywhere.
    auto other = NewProject();
    com::ComPtr<IBoxCfg> otherConfig;
    ASSERT_EQ(ConfigsOf(other.Get())->Add(Text(u"Other"), otherConfig.Put()), S_OK);
    auto foreign = OutputOf(BankOf(otherConfig.Get(), 0).Get(), 2);
    // Given the subwoofer kind so that it suits the target position; what is left to refuse it is
    // its project.
    ASSERT_EQ(foreign->put_ConfigID(PQ_SUBWOOFER), S_OK);
    EXPECT_FALSE(leftSub->CanPaste(foreign.Get()));
    EXPECT_EQ(diagram.GetDropEffect(subPoint, kClient, foreign.Get()), kDropEffectNone);
    EXPECT_FALSE(diagram.GetFilter(0, 0)->CanPaste(BankOf(otherConfig.Get(), 0).Get()));
}

// A room of the project, or of `other` when given, with the equaliser table (none when empty).
com::ComPtr<IRoomEQ> RoomWith(IProject* project, const com::ComVariant& table)
{
    com::ComPtr<IRoomEQs> rooms;
    com::ComPtr<IRoomEQ> room;
    EXPECT_EQ(project->get_Rooms(rooms.Put()), S_OK);
    EXPECT_EQ(rooms->Add(Text(u"Lounge"), room.Put()), S_OK);
    // An empty variant leaves the room without a table, the case of a room that was never
    // equalised.
    if (V_VT(&table) != VT_EMPTY) {
        EXPECT_EQ(room->put_EqualiserData(table), S_OK);
    }
    return room;
}

TEST_F(BoxCfgDiagramTest, TheEqBoxTakesARoomsEqualiserIntoTheShownProfileFromAnyProject)
{
    Build(PQ_BM_FULLRANGESTEREO);
    // Makes profile 2 the shown one, so the drop must land in bank 2 and leave bank 0 untouched.
    doc->m_profile = 2;
    // Rows: frequency, band-edge ratio, gain; the second band is wider than Q 1.
    const std::vector<float> points = {42, 1.12f, -6.5f, 110, 2.0f, 3.0f};
    auto other = NewProject();
    const struct
    {
        const char* what;
        com::ComPtr<IRoomEQ> room;
        bool takes;
    } cases[] = {
        {"a room of this project", RoomWith(project.Get(), FloatMatrix(3, 2, points)), true},
        {"a room of another project", RoomWith(other.Get(), FloatMatrix(3, 2, points)), true},
        {"a room never equalised", RoomWith(project.Get(), com::ComVariant()), false},
        {"a table of four rows", RoomWith(project.Get(), FloatMatrix(4, 2, {1, 2, 3, 4, 5, 6})),
         false},
    };
    CBoxCfgCtrlFilter* eq = diagram.GetFilter(0, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case stored, so a refused room cannot pass or fail on old data.
        ASSERT_EQ(BankOf(config.Get(), 2)->put_EqualiserData(com::ComVariant()), S_OK);
        doc->m_stored.clear();
        EXPECT_EQ(eq->CanPaste(c.room.Get()) != FALSE, c.takes);
        EXPECT_EQ(diagram.GetDropEffect(CentreOf(0, 0), kClient, c.room.Get()),
                  c.takes ? kDropEffectCopy : kDropEffectNone);
        // Never onto a speaker.
        EXPECT_FALSE(diagram.GetFilter(1, 0)->CanPaste(c.room.Get()));
        EXPECT_EQ(diagram.GetDropEffect(CentreOf(1, 0), kClient, c.room.Get()), kDropEffectNone);

        // Dropped even where the effect was none, to show that Drop itself refuses and does not
        // rely on the caller asking first.
        diagram.Drop(CentreOf(0, 0), kClient, c.room.Get());
        com::ComVariant stored;
        ASSERT_EQ(BankOf(config.Get(), 2)->get_EqualiserData(&stored), S_OK);
        const Matrix m = MatrixOf(stored);
        if (!c.takes) {
            EXPECT_EQ(m.dims, 0u);
            EXPECT_TRUE(doc->m_stored.empty());
            continue;
        }
        ASSERT_EQ(m.rows, 3u);
        ASSERT_EQ(m.columns, 2u);
        // The table keeps its shape and has single-precision elements in the profile.
        EXPECT_EQ(m.vt, VT_ARRAY | VT_R4);
        for (ULONG k = 0; k < 6; ++k)
            EXPECT_FLOAT_EQ(static_cast<float>(m.values[k]), points[k]) << k;
        // The document is told once, with the number of the profile that changed.
        EXPECT_EQ(doc->m_stored, std::vector<int>{2});
        // The other profiles keep theirs.
        com::ComVariant first;
        ASSERT_EQ(BankOf(config.Get(), 0)->get_EqualiserData(&first), S_OK);
        EXPECT_EQ(MatrixOf(first).dims, 0u);
    }
    // Paste does what the drop does.
    ASSERT_EQ(BankOf(config.Get(), 2)->put_EqualiserData(com::ComVariant()), S_OK);
    // Uses the room of the other project, so Paste is shown to cross projects too.
    eq->Paste(cases[1].room.Get());
    com::ComVariant pasted;
    ASSERT_EQ(BankOf(config.Get(), 2)->get_EqualiserData(&pasted), S_OK);
    EXPECT_EQ(MatrixOf(pasted).columns, 2u);
    EXPECT_TRUE(sink.m_texts.empty());
}

TEST_F(BoxCfgDiagramTest, TheEqColumnCountsEveryPointButListsOnlyThoseWithGain)
{
    Build(PQ_BM_TRIAMP);
    // Rows: frequency, width, gain.
    ASSERT_EQ(BankOf(config.Get(), 0)
                  ->put_EqualiserData(FloatMatrix(3, 3, {100, 2, 3, 1000, 2, 0, 5000, 3, -2.5f})),
              S_OK);
    // Q is worked out from the width as w / (w^2 - 1): 2 gives 2 / 3, shown as 0.7, and 3 gives 3
    // / 8, shown as 0.4. The 1000 Hz point has gain 0, so it counts among the 3 bands but gets no
    // line.
    const std::vector<BoxCfgLine> lines = diagram.GetFilter(0, 0)->GetLines();
    const std::vector<BoxCfgLine> expected = {
        {"Profile Settings", 0},
        {"Parametric EQ - 3 bands", 0},
        {"100Hz, Q0.7, 3.0dB", 29},
        {"5000Hz, Q0.4, -2.5dB", 29},
        {"", 0},
        {"Connections", 0},
        {"Left Woofer", 32},
        {"Right Woofer", 33},
        {"Left Mid", 34},
        {"Right Mid", 35},
        {"Left Tweeter", 36},
        {"Right Tweeter", 37},
    };
    EXPECT_EQ(lines, expected);
    // Without display flag B only the connections show.
    diagram.m_bDisplayB = FALSE;
    EXPECT_EQ(diagram.GetFilter(0, 0)->GetLines().front(), (BoxCfgLine{"Connections", 0}));
}

TEST_F(BoxCfgDiagramTest, ASpeakerBoxListsItsModeCorrectionDelayAndLimitFilters)
{
    Build(PQ_BM_BIAMPMONO);
    auto bank = BankOf(config.Get(), 0);
    auto out = OutputOf(bank.Get(), 1);
    ASSERT_EQ(out->put_Name(Text(u"Front")), S_OK);
    ASSERT_EQ(out->put_Correction(correction.Get()), S_OK);
    ASSERT_EQ(out->put_Mode(PQ_FM_CORRECTION), S_OK);
    ASSERT_EQ(out->put_DelayMs(1.25f), S_OK);
    // In a bi-amp output driver 1 is the woofer and 2 the tweeter. The tweeter gets an inverted
    // high-pass, which produces the (180deg) line, and the woofer a bypass tweak.
    ASSERT_EQ(out->put_FilterEnable(2, 1), S_OK);
    ASSERT_EQ(out->put_FilterMode(2, PQ_LFM_HIGHPASS), S_OK);
    ASSERT_EQ(out->put_FilterFrequencyHi(2, 80), S_OK);
    ASSERT_EQ(out->put_FilterSlopeHi(2, 24), S_OK);
    ASSERT_EQ(out->put_FilterInvert(2, 1), S_OK);
    ASSERT_EQ(out->put_FilterTweak(1, PQ_TWEAK_BYPASS), S_OK);
    com::ComBstr speakerName, correctionName;
    ASSERT_EQ(out->get_SpeakerName(speakerName.Put()), S_OK);
    ASSERT_EQ(out->get_CorrectionName(correctionName.Put()), S_OK);
    std::vector<BoxCfgLine> expected = {
        {"Left - Front", 7},
        {"Left -  (Calibrated mode)", 0},
        {com::Utf8FromBstr(speakerName.Get()), 7},
        {com::Utf8FromBstr(correctionName.Get()), 11},
        {"1.25ms delay", 30},
        {"80Hz, 24dB/octave: (180deg)Tweeter", 25},
        {"Woofer: Bypass", 28},
    };
    // The speaker line is dropped when the name is empty, so the expectation then loses its third
    // entry.
    if (expected[2].text.empty())
        expected.erase(expected.begin() + 2);
    EXPECT_EQ(diagram.GetFilter(1, 0)->GetLines(), expected);

    // Disabling hides the delay, correction and filters set above, though nothing here has reset
    // them.
    ASSERT_EQ(out->put_Mode(PQ_FM_DISABLE), S_OK);
    EXPECT_EQ(diagram.GetFilter(1, 0)->GetLines(),
              (std::vector<BoxCfgLine>{{"Left - Front", 7},
                                       {"Left -  (Disabled)", 18},
                                       {"Double click to configure", 0}}));
    diagram.m_bDisplayB = FALSE;
    EXPECT_EQ(diagram.GetFilter(1, 1)->GetLines(), (std::vector<BoxCfgLine>{{"Left Sub", 7}}));
}

// Text sizes of the diagram's 12-pixel face, at a scale.
class MetricsPainter final : public IBoxCfgPainter
{
public:
    explicit MetricsPainter(int scale) : m_scale(scale) {}
    // The drawing calls do nothing, as the tests read positions from the returned layout; the
    // measuring functions are what matters.
    void FillBackground(const CRect&) override {}
    void DrawTitle(const std::string&, const CRect&) override {}
    void SelectBoxStyle(bool) override {}
    void DrawPolyline(const std::vector<CPoint>&, COLORREF) override {}
    void DrawLine(CPoint, CPoint) override {}
    void DrawRectangle(const CRect&) override {}
    void DrawEllipse(const CRect&) override {}
    int TextHeight(const std::string&) override { return 15 * m_scale; }
    int TextWidth(const std::string& text) override
    {
        // Half of 15 pixels for each character, multiplied before halving, so that 3 characters
        // give 45 / 2 = 22 and not 3 * 7 = 21.
        return static_cast<int>(text.size()) * 15 * m_scale / 2;
    }
    void DrawText(CPoint, const std::string&, const CRect&) override {}
    void DrawIcon(CPoint, int) override {}
    int FrameWidth() override { return 4 * m_scale; }

private:
    int m_scale;
};

bool Overlap(const CRect& a, const CRect& b)
{
    // A shared edge is no overlap: rectangles ending and starting at x = 10 have an empty
    // intersection.
    CRect common;
    return common.IntersectRect(a, b);
}

std::string Show(const CRect& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

// Adds outputs filled with settings, so the speaker boxes hold many lines and the layout is short
// of room.
class BoxCfgDiagramLayoutTest : public BoxCfgDiagramTest
{
protected:
    // Outputs with many lines: a crossover with its filters and a delay, a calibrated speaker.
    void Furnish(LONG mode)
    {
        Build(mode);
        auto bank = BankOf(config.Get(), 0);
        const bool tri = mode == PQ_BM_TRIAMP;
        const SHORT drivers = tri ? 3 : 2;
        auto left = OutputOf(bank.Get(), 1);
        ASSERT_EQ(left->put_Name(Text(u"Front Left")), S_OK);
        ASSERT_EQ(left->put_Mode(PQ_FM_CROSSOVER), S_OK);
        ASSERT_EQ(left->put_DelayMs(0.5f), S_OK);
        for (SHORT d = 1; d <= drivers; ++d) {
            ASSERT_EQ(left->put_FilterEnable(d, 1), S_OK);
            // The woofer gets a low-pass and the other drivers band-passes, which have two limits
            // to describe.
            ASSERT_EQ(left->put_FilterMode(d, d == 1 ? PQ_LFM_LOWPASS : PQ_LFM_BANDPASS), S_OK);
            ASSERT_EQ(left->put_FilterFrequencyHi(d, 3000.0f), S_OK);
            ASSERT_EQ(left->put_FilterFrequencyLo(d, 300.0f), S_OK);
            ASSERT_EQ(left->put_FilterSlopeLo(d, 24), S_OK);
        }
        // These are positions 1 and 3: in the modes with subwoofers, a subwoofer and the right
        // main speaker.
        for (LONG item : {2L, 4L}) {
            auto out = OutputOf(bank.Get(), item);
            ASSERT_EQ(out->put_Name(Text(u"Calibrated")), S_OK);
            ASSERT_EQ(out->put_Correction(correction.Get()), S_OK);
            ASSERT_EQ(out->put_Mode(PQ_FM_CORRECTION), S_OK);
            ASSERT_EQ(out->put_FilterEnable(1, 1), S_OK);
            ASSERT_EQ(out->put_FilterMode(1, PQ_LFM_HIGHPASS), S_OK);
            ASSERT_EQ(out->put_FilterFrequencyHi(1, 40), S_OK);
            ASSERT_EQ(out->put_FilterSlopeHi(1, 24), S_OK);
        }
        // The outputs changed after Build had shown the document, so the boxes have to take them
        // in again.
        diagram.Refresh();
        diagram.SelectFilter(1, 0);
    }
};

TEST_F(BoxCfgDiagramLayoutTest, LinesKeepClearOfTheSpeakerDrawingAndOfEachOther)
{
    // The configuration window, the control panel's tab and the measurement wizard's page, at
    // one and two device pixels per pixel; the wizard's smallest diagram only once.
    const struct
    {
        // Client size and text metrics grow by the same factor, so 1060 x 590 at scale 2 is laid
        // out in 2120 x 1180 with 30-pixel text.
        CSize client;
        int scale;
        bool drawn; // every speaker box has room for its drawing
    } cases[] = {{{1060, 590}, 1, true}, {{1060, 590}, 2, true}, {{1060, 620}, 1, true},
                 {{1060, 620}, 2, true}, {{700, 360}, 1, true},  {{700, 360}, 2, true},
                 {{420, 220}, 1, false}};
    for (const LONG mode : {PQ_BM_TRIAMP, PQ_BM_BIAMPSTEREO, PQ_BM_BIAMPMONO}) {
        Furnish(mode);
        for (const auto& c : cases) {
            const CRect client(0, 0, c.client.cx * c.scale, c.client.cy * c.scale);
            MetricsPainter painter(c.scale);
            for (int index = 0; index < CBoxCfgCtrlModel::kPositions; ++index) {
                const CBoxCfgCtrlFilter* box = diagram.GetFilter(1, index);
                if (!box)
                    continue;
                SCOPED_TRACE("mode " + std::to_string(mode) + " client " + Show(client) + " box " +
                             std::to_string(index));
                const BoxCfgBoxLayout layout = box->Layout(painter, client);
                // A line that finds no room must still be placed, not dropped.
                EXPECT_EQ(layout.lines.size(), box->GetLines().size());
                // The smallest client may lose its drawings, but one that remains must pass the
                // checks below as well.
                if (c.drawn) {
                    EXPECT_FALSE(layout.drawing.empty());
                }
                for (const BoxCfgShape& shape : layout.drawing) {
                    CRect inside;
                    // A shape lies wholly inside when its intersection with the box equals the
                    // shape itself; an empty rectangle fails too.
                    EXPECT_TRUE(inside.IntersectRect(shape.rect, layout.box) &&
                                inside == shape.rect)
                        << Show(shape.rect);
                    for (const BoxCfgPlacedLine& line : layout.lines) {
                        EXPECT_FALSE(Overlap(shape.rect, line.extent))
                            << line.line.text << " " << Show(line.extent) << " over "
                            << Show(shape.rect);
                    }
                }
                for (std::size_t i = 0; i < layout.lines.size(); ++i) {
                    for (std::size_t j = i + 1; j < layout.lines.size(); ++j) {
                        EXPECT_FALSE(Overlap(layout.lines[i].extent, layout.lines[j].extent))
                            << layout.lines[i].line.text << " and " << layout.lines[j].line.text;
                    }
                }
                for (const BoxCfgShape& shape : layout.drawing) {
                    // In a box with a separator, the drawing has to start strictly below it.
                    if (layout.separator) {
                        EXPECT_GT(shape.rect.top, layout.separatorFrom.y);
                    }
                }
            }
        }
    }
}

TEST_F(BoxCfgDiagramLayoutTest, ABoxWithRoomKeepsItsDrawingInItsMiddleThreeFifths)
{
    Furnish(PQ_BM_BIAMPMONO);
    diagram.m_bDisplayB = FALSE; // the title line alone
    MetricsPainter painter(1);
    const CBoxCfgCtrlFilter* sub = diagram.GetFilter(1, 1);
    const CRect r = sub->GetRect(kClient);
    const BoxCfgBoxLayout layout = sub->Layout(painter, kClient);
    ASSERT_FALSE(layout.drawing.empty());
    // One fifth is taken off each side in whole units: a box 500 by 245 loses 100 left and right
    // and 49 at top and bottom, leaving 300 by 147.
    EXPECT_EQ(layout.drawing[0].rect, CRect(r.left + r.Width() / 5, r.top + r.Height() / 5,
                                            r.right - r.Width() / 5, r.bottom - r.Height() / 5));
    EXPECT_EQ(layout.lines.size(), 1u);
    EXPECT_EQ(layout.lines[0].text, CPoint(r.left + 23, r.top + 3));
}

} // namespace
