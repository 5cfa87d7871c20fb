/*
 * Checks a chart's plot collection and its plots: bounds, ownership, notifications, archiving,
 * attached data, hit testing and pens. A plot made with new starts with one reference, which
 * AddPlot takes over and the collection releases when it is destroyed; RemovePlot hands it back to
 * the caller. Store and Load pass a collection through an in-memory archive, so the tests can
 * compare the bytes or damage them before loading.
 */
#include "chart_test_support.h"
#include "tesk/MemoryFile.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

namespace {

std::vector<BYTE> Store(CChartData& data)
{
    CMemoryFile file;
    {
        CArchive ar(&file, CArchive::store);
        data.Serialize(ar);
        // Closing flushes the archive's buffer, so the file has its full length before it is
        // measured below.
        ar.Close();
    }
    std::vector<BYTE> bytes(static_cast<std::size_t>(file.GetLength()));
    // Writing left the position at the end; without the rewind the read would find nothing.
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    return bytes;
}

// An exception from Serialize passes through to the caller, which the damaged-record test relies
// on.
void Load(CChartData& data, const std::vector<BYTE>& bytes)
{
    CMemoryFile file;
    file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    data.Serialize(ar);
}

TEST(ChartDataBounds, EmptyCollection)
{
    CChartData data;
    // The search for the maximum starts at -FLT_MIN, a tiny negative number, and not at the most
    // negative float. With no plots both starting values come back unchanged, so the upper bound
    // lies below the lower one.
    EXPECT_EQ(data.GetUpperYBound(), -FLT_MIN);
    EXPECT_FLOAT_EQ(data.GetUpperYBound(), -1.1754944e-38f);
    EXPECT_FLOAT_EQ(data.GetLowerYBound(), 3.4028235e38f);
    EXPECT_FALSE(data.HasXValues());
    EXPECT_EQ(data.GetMaxXCount(), 0);
}

TEST(ChartDataBounds, UpperBoundsNeverFallBelowMinusTheSmallestNormal)
{
    CChartData data;
    auto* a = new CPlot("a");
    a->Attach(MakeXYCube({1, 2, 3}, {-40, -20, -10}), 0, 0);
    auto* b = new CPlot("b");
    b->Attach(MakeXYCube({10, 20}, {-30, -5}), 0, 0);
    data.AddPlot(a);
    data.AddPlot(b);
    EXPECT_FLOAT_EQ(data.GetLowerYBound(), -40.0f);
    // The largest sample is -5, yet the starting value of about -1.18e-38 is greater and wins.
    EXPECT_FLOAT_EQ(data.GetUpperYBound(), -1.1754944e-38f);
    EXPECT_FLOAT_EQ(data.GetUpperXBound(), 20.0f);
    EXPECT_FLOAT_EQ(data.GetLowerXBound(), 1.0f);

    // Left out of the Y bounds, still in the X bounds.
    auto* wide = new CPlot("wide");
    wide->Attach(MakeXYCube({-100, 500}, {-90, 90}), 0, 0);
    wide->ModifyPlotStyle(PlotStyle::noAutoYBounds, TRUE);
    data.AddPlot(wide);
    // The -90 of the new plot would have lowered this bound if its style did not keep it out.
    EXPECT_FLOAT_EQ(data.GetLowerYBound(), -40.0f);
    EXPECT_FLOAT_EQ(data.GetUpperXBound(), 500.0f);
    EXPECT_FLOAT_EQ(data.GetLowerXBound(), -100.0f);
    EXPECT_TRUE(data.HasXValues());
    EXPECT_EQ(data.GetMaxYCount(), 3);
    EXPECT_FALSE(data.HasZValues());
}

// A single sample is counted by GetMaxXCount, but HasXValues needs more than one.
TEST(ChartDataBounds, OneSampleVectorsDoNotCountAsValues)
{
    CChartData data;
    auto* p = new CPlot;
    p->Attach(MakeXYCube({1}, {2}), 0, 0);
    data.AddPlot(p);
    EXPECT_FALSE(data.HasXValues());
    EXPECT_EQ(data.GetMaxXCount(), 1);
}

TEST(ChartData, NotificationCountAndRemoval)
{
    CChartData data;
    data.DisableNotify();
    data.DisableNotify();
    data.EnableNotify();
    data.EnableNotify();
    // One enable more than there were disables; the surplus call must leave notifications on.
    data.EnableNotify();
    EXPECT_TRUE(data.IsNotifyEnabled());

    CPlot* plots[3] = {new CPlot("1"), new CPlot("2"), new CPlot("3")};
    for (CPlot* p : plots)
        data.AddPlot(p);
    EXPECT_EQ(plots[1]->GetRefCount(), 1);
    EXPECT_EQ(plots[1]->GetIndex(), 1);
    data.RemovePlot(plots[1]);
    EXPECT_EQ(plots[1]->GetRefCount(), 1); // the caller releases it
    EXPECT_EQ(plots[1]->GetParentData(), nullptr);
    EXPECT_EQ(plots[1]->GetIndex(), -1);
    EXPECT_EQ(data.GetPlot(1), plots[2]);
    // Removal closes the gap: the third plot moves from index 2 to 1.
    EXPECT_EQ(plots[2]->GetIndex(), 1);
    plots[1]->Release();
}

TEST(ChartData, AddPlotReachesChartsEvenWhileNotificationsAreOff)
{
    RecordingHost host;
    CChartData data;
    CChartCtrl chart;
    chart.SetHost(&host);
    chart.SetData(&data);
    data.DisableNotify();
    data.AddPlot(new CPlot("late"));
    data.AddPlot(new CPlot("later"));
    EXPECT_EQ(chart.GetPlotCount(), 2);
    // The palette's first entry is the frame's black: the plots take the second and third,
    // on arrival.
    EXPECT_EQ(chart.GetColor(13), RGB(128, 0, 0));
    EXPECT_EQ(chart.GetColor(14), RGB(0, 128, 0));
    // Drops what adding the plots may have recorded, so the next check sees only the two calls
    // below.
    host.m_invalidated.clear();
    data.UpdateAllViews();
    data.NotifyPlotAttribChange(0, data.GetPlot(0));
    EXPECT_TRUE(host.m_invalidated.empty());
    data.EnableNotify();
    data.UpdateAllViews();
    EXPECT_FALSE(host.m_invalidated.empty());
    // Unhooked in the reverse order of hooking, while chart, data and host all still exist.
    chart.SetData(nullptr);
    chart.SetHost(nullptr);
}

TEST(PlotArchive, RecordRoundTripsByteForByte)
{
    CChartData data;
    auto* a = new CPlot("Left woofer");
    a->SetPenStyle(RGB(10, 20, 30), PS_DOT, 3, 5);
    // The whole style word has to survive the archive, so raw bits are set beside the named one.
    a->ModifyPlotStyle(0x80000 | PlotStyle::selectable | 0x40000000, TRUE);
    a->Attach(MakeXYCube({1, 2}, {3, 4}), 0, 0);
    auto* b = new CPlot("");
    data.AddPlot(a);
    data.AddPlot(b);
    const std::vector<BYTE> bytes = Store(data);

    // Count, a new class (tag, schema 2, name), the six values; then the class by its index.
    ASSERT_GE(bytes.size(), 13u);
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[2], 0xFF);
    EXPECT_EQ(bytes[3], 0xFF);
    EXPECT_EQ(bytes[4], 2);
    EXPECT_EQ(bytes[6], 5);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 13), "CPlot");
    // Offset of the second plot, 45: 13 bytes up to the end of the class name, one length byte,
    // the 11 characters of "Left woofer", and five values of 4 bytes.
    const std::size_t second = 13 + 1 + 11 + 4 * 5;
    ASSERT_GT(bytes.size(), second + 1);
    // Low byte first this reads 0x8001: the class flag 0x8000 with index 1, the class already
    // written for the first plot.
    EXPECT_EQ(bytes[second], 0x01);
    EXPECT_EQ(bytes[second + 1], 0x80);

    CChartData loaded;
    Load(loaded, bytes);
    ASSERT_EQ(loaded.GetPlotCount(), 2);
    const CPlot* p = loaded.GetPlot(0);
    EXPECT_EQ(p->GetTitle().str(), "Left woofer");
    EXPECT_EQ(p->GetPlotStyle(), a->GetPlotStyle());
    EXPECT_EQ(p->GetColor(), RGB(10, 20, 30));
    EXPECT_EQ(p->GetLineStyle(), PS_DOT);
    int normal = 0;
    int selected = 0;
    p->GetLineWidths(normal, selected);
    EXPECT_EQ(normal, 3);
    EXPECT_EQ(selected, 5);
    EXPECT_TRUE(p->IsEmpty()); // no data travels with the record
    EXPECT_TRUE(p->GetSelectedPen().m_bGeometric);
    EXPECT_EQ(Store(loaded), bytes);
}

TEST(PlotArchive, LoadedPlotsHoldTheReferenceTheCollectionReleases)
{
    CChartData data;
    data.AddPlot(new CPlot("x"));
    const std::vector<BYTE> bytes = Store(data);
    auto loaded = std::make_unique<CChartData>();
    Load(*loaded, bytes);
    CPlot* plot = loaded->GetPlot(0);
    EXPECT_EQ(plot->GetRefCount(), 1);
    EXPECT_EQ(plot->GetParentData(), loaded.get());
    EXPECT_EQ(plot->GetIndex(), 0);
    // The second reference keeps the plot alive past its collection, so its count can still be
    // read: 2 falls to 1.
    plot->AddRef();
    loaded.reset(); // releases exactly one reference: no release at count 0
    EXPECT_EQ(plot->GetRefCount(), 1);
    EXPECT_EQ(plot->GetParentData(), nullptr);
    plot->Release();
}

// Each damaged copy is loaded into the same collection, so no failed load may add to it or drop
// the plot it already holds.
TEST(PlotArchive, DamagedRecordsAreRefusedAndLeaveThePlots)
{
    CChartData data;
    data.AddPlot(new CPlot("kept"));
    CChartData source;
    source.AddPlot(new CPlot("a"));
    const std::vector<BYTE> good = Store(source);
    std::vector<std::vector<BYTE>> bad;
    // The last 4-byte value loses three bytes, so the read runs out in the middle of it.
    bad.push_back(std::vector<BYTE>(good.begin(), good.end() - 3)); // cut short
    auto wrongName = good;
    wrongName[8] = 'X';
    bad.push_back(wrongName);
    auto wrongSchema = good;
    wrongSchema[4] = 3;
    bad.push_back(wrongSchema);
    auto unknownIndex = good;
    // The tag becomes 0x8005, a reference to class index 5, though no class has been read yet.
    unknownIndex[2] = 0x05;
    unknownIndex[3] = 0x80;
    bad.push_back(unknownIndex);
    auto longCount = good;
    // The count promises 200 plots and one follows. That one reads well before the data ends, so
    // it must be discarded too.
    longCount[0] = 200;
    bad.push_back(longCount);
    for (std::size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_THROW(Load(data, bad[i]), CArchiveException);
        ASSERT_EQ(data.GetPlotCount(), 1);
        EXPECT_EQ(data.GetPlot(0)->GetTitle().str(), "kept");
    }
}

TEST(Plot, AttachRules)
{
    TInstancePtr<CFloatDataCube> cube(MakeXYCube({1, 2, 3}, {4, 5, 6}));
    // Widened by hand to three columns of three samples, 3 * 3 = 9, so columns 0 to 2 exist and 3
    // does not.
    cube->m_nSize[1] = 3;
    cube->m_array.SetSize(9);
    CPlot plot;
    const struct
    {
        int column, face;
        bool attaches;
    } plain[] = {{0, 0, true},   {2, 0, true},    {3, 0, false}, {-1, 0, false},
                 {0, -1, false}, {-1, -1, false}, {0, 1, false}};
    // A refused attach also drops the earlier data: column 3 fails right after column 2 succeeded,
    // and the plot must then be empty.
    for (const auto& c : plain) {
        SCOPED_TRACE(testing::Message() << c.column << "," << c.face);
        plot.Attach(cube.get(), c.column, c.face);
        EXPECT_EQ(!plot.IsEmpty(), c.attaches);
    }
    plot.Attach(nullptr, 0, 0);
    // Only the test's own reference is left, so none of the attaches above kept one.
    EXPECT_EQ(cube->GetRefCount(), 1);

    cube->SetRange(0, 100.0f, 300.0f);
    // The same -1, -1 was refused above; the range now set on the cube is what lets it attach
    // without a column.
    plot.Attach(cube.get(), -1, -1);
    EXPECT_FALSE(plot.IsEmpty());
    EXPECT_EQ(cube->GetRefCount(), 2);
    plot.Attach(cube.get(), 0, 0);
    EXPECT_TRUE(plot.GetVector(XYX_X).IsRangeSet()); // the range, whatever the column
    // GetVector reports the range set on the cube, while the index operator reaches the samples
    // themselves, 1.0 first.
    EXPECT_FALSE(plot[XYX_X].IsRangeSet());
    EXPECT_FLOAT_EQ(plot[XYX_X].GetAt(0), 1.0f);
    EXPECT_EQ(plot.GetCubeColumn(), 0);
    TInstancePtr<CDataCube> detached = plot.Detach();
    EXPECT_TRUE(plot.IsEmpty());
    EXPECT_EQ(detached.get(), cube.get());
}

TEST(Plot, HitTestFindsTheNearestPointUnderFiveUnits)
{
    TestChart chart;
    // The view spans 100 units over 100 pixels, so a distance in units equals one in pixels and Y
    // 50 falls in the middle. RecalcViewport has to follow both the view and the rectangle, as it
    // works from them.
    chart.m_view = CZoomData{0, 100, 0, 100, 0, 0};
    chart.SetPlotRect(CRect(0, 0, 100, 100));
    chart.RecalcViewport();
    CPlot plot;
    plot.Attach(MakeXYCube({10, 50, 54}, {50, 50, 50}), 0, 0);
    CChartHP hit;
    hit.m_nPoint = 77;
    EXPECT_EQ(plot.HitTest(hit, CPoint(50, 50), &chart, HTD_AREAS), -1);
    EXPECT_EQ(plot.HitTest(hit, CPoint(50, 50), &chart, HTD_PLOTS), -1);
    EXPECT_EQ(hit.m_nPoint, 77); // untouched below depth 2
    // The result is the squared distance: 4 pixels off gives 16. A point exactly 5 away is a miss,
    // which also resets m_nPoint to -1.
    EXPECT_EQ(plot.HitTest(hit, CPoint(50, 54), &chart, HTD_LEGEND), 16);
    EXPECT_EQ(hit.m_nPoint, 1);
    EXPECT_EQ(plot.HitTest(hit, CPoint(15, 50), &chart, HTD_LEGEND), -1); // exactly 5 away
    EXPECT_EQ(hit.m_nPoint, -1);
    EXPECT_EQ(plot.HitTest(hit, CPoint(52, 50), &chart, HTD_LEGEND), 4); // tie: the first
    EXPECT_EQ(hit.m_nPoint, 1);
}

TEST(Plot, PensWidthsAndStyleBits)
{
    CPlot plot("p");
    plot.SetPenStyle(RGB(1, 2, 3), PS_SOLID, 1, 2);
    // A pen is geometric once its width exceeds 1.
    EXPECT_FALSE(plot.GetNormalPen().m_bGeometric);
    EXPECT_TRUE(plot.GetSelectedPen().m_bGeometric);
    EXPECT_EQ(plot.GetSelectedPen().m_nWidth, 2);

    plot.SaveLineWidths();
    plot.SetPenStyle(0, PS_SOLID, 4, 4);
    plot.SaveLineWidths(); // the first copy stays
    plot.SetPenStyle(0, PS_SOLID, 6, 7);
    // Brings back 1 and 2 from the first save, not the 4 and 4 of the ignored second one.
    plot.RestoreLineWidths();
    int normal = 0;
    int selected = 0;
    plot.GetLineWidths(normal, selected);
    EXPECT_EQ(normal, 1);
    EXPECT_EQ(selected, 2);

    plot.ModifyPlotStyle(0x10000, TRUE);
    // FALSE asks whether any bit of the mask is set, TRUE whether all are. With only 0x10000 of
    // 0x30000 set, the two answers differ.
    EXPECT_TRUE(plot.TestStyleBits(0x30000, FALSE));
    EXPECT_FALSE(plot.TestStyleBits(0x30000, TRUE));
    plot.ModifyPlotStyle(0x20000, TRUE);
    EXPECT_TRUE(plot.TestStyleBits(0x30000, TRUE));
    EXPECT_EQ(plot.SetSelectState(TRUE), 0);
    EXPECT_TRUE(plot.TestStyleBits(PlotStyle::selected, TRUE));
    EXPECT_EQ(plot.GetIndex(), -1); // no chart data
}

TEST(KeepPtInRectTest, ClampsWithRightAndBottomExcluded)
{
    const CRect rc(10, 10, 100, 50);
    // The last pixel inside is one less than the right or bottom edge, so Y 60 becomes 49.
    EXPECT_EQ(KeepPtInRect(rc, CPoint(5, 60)), CPoint(10, 49));
    EXPECT_EQ(KeepPtInRect(rc, CPoint(100, 20)), CPoint(99, 20));
    EXPECT_EQ(KeepPtInRect(rc, CPoint(50, 20)), CPoint(50, 20));
    // With no width the two limits cross, left 10 against right - 1 = 9, and the right one wins,
    // so the result lies outside the rectangle.
    EXPECT_EQ(KeepPtInRect(CRect(10, 10, 10, 50), CPoint(30, 20)).x, 9);
}

} // namespace
