// The room measurement wizard's window over a run against the simulated device: the pages in
// order from the project page, which gives the sheet the workspace's project, to the last page,
// one stored position, More back to the position page, and the entry points. Pictures go to
// screenshots/room-<n>.png in the order shown.
#include "../../../workspace/tests/DocumentFixture.h"
#include "MeasureFixture.h"
#include "RoomWizFixture.h"
#include "chart_test_support.h"

#include "measure/ui/RoomWiz.h"
#include "shell/BoxMode.h"
#include "tesk/Plot.h"
#include "workspace/ui/ViewerWiz.h"
#include "workspace/ui/WizardPrj.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

namespace {

class AppEnvironment : public testing::Environment
{
public:
    void TearDown() override { delete std::exchange(TestAppPointer(), nullptr); }
};
const testing::Environment* const g_app = testing::AddGlobalTestEnvironment(new AppEnvironment);

class RoomWindowTest : public MeasureFixture
{
protected:
    void SetUp() override
    {
        TestApp();
        MeasureFixture::SetUp();
        for (int p = 0; p < 4; ++p)
            room.SetMode(p, PQ_BM_TRIAMP);
        ASSERT_TRUE(workspace->OnNewDocument());
        document =
            workspace->OpenProject(doc_test::SaveProjectFile(folder.Path(), "Hall").string());
        ASSERT_NE(document, nullptr);
    }
    void TearDown() override
    {
        delete sheet.data();
        QApplication::processEvents();
        workspace->DeleteContents();
        MeasureFixture::TearDown();
    }

    // Next as the user clicks it; the sheet must have moved on to `page`.
    void Next(int page)
    {
        const int from = sheet->currentId();
        sheet->button(QWizard::NextButton)->click();
        QApplication::processEvents();
        EXPECT_EQ(sheet->currentId(), page) << "Next from page " << from;
    }
    LONG RoomsOfProject()
    {
        com::ComPtr<IRoomEQs> rooms;
        LONG count = -1;
        EXPECT_EQ(document->GetProject()->get_Rooms(rooms.Put()), S_OK);
        rooms->get_Count(&count);
        return count;
    }

    template <class Condition> bool Pump(Condition condition, int timeoutMs = 120000)
    {
        return WaitUntil(
            [&] {
                QApplication::processEvents(QEventLoop::AllEvents, 20);
                return condition();
            },
            timeoutMs);
    }

    void Save()
    {
        QApplication::processEvents();
        const std::filesystem::path folder = SORVAN_SCREENSHOT_DIR;
        std::filesystem::create_directories(folder);
        const std::string name = "room-" + std::to_string(++m_nPicture) + ".png";
        EXPECT_TRUE(sheet->grab().save(QString::fromStdString((folder / name).string())));
    }

    FakeHost host;
    RoomWizData room;
    sorvan::testing::TempFolder folder{"room-window"};
    doc_test::ScriptedSink sink;
    doc_test::FakeHost workspaceHost;
    std::unique_ptr<CWorkspaceDoc> workspace = std::make_unique<CWorkspaceDoc>(workspaceHost);
    CProjectDoc* document = nullptr;
    QPointer<CRoomWiz> sheet;
    int m_nPicture = 0;
    int m_bConcurrent = 1;
};

TEST_F(RoomWindowTest, ARunFromTheProjectPageToAStoredPositionAndMore)
{
    sheet = LaunchRoomWiz(host, &room.doc, &m_bConcurrent, {}, nullptr, nullptr);
    ASSERT_FALSE(sheet.isNull());
    // A second launch gives the open wizard.
    EXPECT_EQ(LaunchRoomWiz(host, &room.doc, &m_bConcurrent, {}, nullptr, nullptr), sheet.data());
    EXPECT_TRUE(IsRoomWizOpen());
    EXPECT_FALSE(RoomWizCanLaunch());
    EXPECT_FALSE(IsZefRoomWizOpen());
    CRoomWiz& wiz = *sheet;
    wiz.resize(640, 560);
    QApplication::processEvents();
    // The workspace's one project: no choice to make, Next at once.
    ASSERT_EQ(wiz.currentId(), kRoomPageProject);
    auto* project = dynamic_cast<CWizardPrj*>(wiz.currentPage());
    ASSERT_NE(project, nullptr);
    EXPECT_TRUE(project->isComplete());
    EXPECT_TRUE(project->ProjectCombo()->isHidden());
    Save();
    Next(kRoomPageOldNew);
    EXPECT_EQ(wiz.m_pProject.Get(), document->GetProject());
    auto* oldNew = dynamic_cast<CRoomWizOldNew*>(wiz.currentPage());
    ASSERT_NE(oldNew, nullptr);
    EXPECT_TRUE(oldNew->NewButton()->isChecked());
    Save();
    Next(kRoomPageParams);
    auto* params = dynamic_cast<CRoomWizParams*>(wiz.currentPage());
    ASSERT_NE(params, nullptr);
    // No rooms yet: Next waits for a name.
    EXPECT_FALSE(params->isComplete());
    params->RoomCombo()->setEditText("Studio");
    EXPECT_TRUE(params->isComplete());
    EXPECT_FALSE(params->SkipLevel()->isChecked());
    // The control panel's current profile is the one measured unless another is picked.
    EXPECT_TRUE(params->Profile(room.doc.GetCurrentProfile())->isChecked());
    // The signals the device can play; the last one is chosen for a new user.
    ASSERT_GT(params->SignalCombo()->count(), 0);
    EXPECT_EQ(params->SignalCombo()->currentIndex(), params->SignalCombo()->count() - 1);
    Save();
    Next(kRoomPageSelect);
    ASSERT_EQ(wiz.currentId(), kRoomPageSelect);
    EXPECT_NE(wiz.m_pSignal, nullptr);
    auto* select = dynamic_cast<CRoomWizSelect*>(wiz.currentPage());
    ASSERT_NE(select, nullptr);
    ASSERT_EQ(select->Tree()->topLevelItemCount(), 2);
    EXPECT_EQ(select->Tree()->topLevelItem(1)->text(0), "Right");
    Save();
    wiz.next();
    ASSERT_EQ(wiz.currentId(), kRoomPageMap);
    auto* map = dynamic_cast<CRoomWizMap*>(wiz.currentPage());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Name()->text(), "New Position 1");
    EXPECT_EQ(map->Tree()->topLevelItem(0)->text(0), kNoRoomMeasurements);
    EXPECT_EQ(wiz.buttonText(QWizard::NextButton), kRunCaption);
    // The room goes to the project chosen on the first page.
    EXPECT_EQ(RoomsOfProject(), 1);
    map->Name()->setText("Sofa");
    Save();
    wiz.next();

    // The level page plays the signal on the first record; its driver radios only name the
    // profile's outputs.
    ASSERT_EQ(wiz.currentId(), kRoomPageLevel);
    auto* level = dynamic_cast<CRoomWizManualLev*>(wiz.currentPage());
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->Drivers()->title(), "Channel Selection for level testing");
    EXPECT_FALSE(level->Drivers()->isEnabled());
    for (int output = 0; output < 6; ++output) {
        SCOPED_TRACE(output);
        EXPECT_FALSE(level->Radio(output)->isEnabled());
        EXPECT_FALSE(level->Radio(output)->isHidden());
        EXPECT_EQ(level->Radio(output)->text().toStdString(),
                  GetDriverTypeName(PQ_BM_TRIAMP, output));
    }
    EXPECT_EQ(wiz.buttonText(QWizard::NextButton), kRunText);
    ASSERT_TRUE(Pump([&] { return level->Model().Playing(); }));
    EXPECT_EQ(host.bar.faders, std::vector<float>{0.0f}) << "the fader starts at 0";
    ASSERT_TRUE(Pump([&] { return level->Model().Progress() >= 30; }));
    Save();
    wiz.next();
    ASSERT_EQ(wiz.currentId(), kRoomPageMeasure);
    auto* measure = dynamic_cast<CRoomWizMeasure*>(wiz.currentPage());
    ASSERT_NE(measure, nullptr);
    ASSERT_TRUE(Pump([&] { return measure->Model().RecordsDone() == 1; }));
    EXPECT_FALSE(measure->isComplete());
    ASSERT_TRUE(Pump([&] { return measure->isComplete(); }));
    Save();
    wiz.next();
    ASSERT_EQ(wiz.currentId(), kRoomPageAccept);
    auto* accept = dynamic_cast<CRoomWizAccept*>(wiz.currentPage());
    ASSERT_NE(accept, nullptr);
    EXPECT_EQ(wiz.buttonText(QWizard::NextButton), kAcceptText);
    EXPECT_EQ(wiz.buttonText(QWizard::BackButton), kRetryText);
    // One curve per record, named after it, in every view.
    for (int view = 0; view < 4; ++view) {
        SCOPED_TRACE(view);
        accept->Views()->setCurrentIndex(view);
        ASSERT_EQ(accept->Chart().GetPlotCount(), 2);
        EXPECT_EQ(std::string(accept->Chart().GetData()->GetPlot(0)->GetTitle()), "Left");
        EXPECT_EQ(std::string(accept->Chart().GetData()->GetPlot(1)->GetTitle()), "Right");
    }
    accept->Views()->setCurrentIndex(0);
    Save();
    wiz.next();
    ASSERT_EQ(wiz.currentId(), kRoomPagePostHint);
    ASSERT_TRUE(wiz.m_pLastPosition);
    EXPECT_EQ(wiz.buttonText(QWizard::BackButton), kMoreCaption);
    Save();

    // More shows the position and proposes the next one; Cancel now reads Finish.
    wiz.GoBack();
    ASSERT_EQ(wiz.currentId(), kRoomPageMap);
    EXPECT_EQ(host.panelShown, 2) << "once as the level signal plays, once for the position";
    EXPECT_EQ(map->Name()->text(), "New Position 1");
    EXPECT_EQ(wiz.buttonText(QWizard::CancelButton), kCancelReadsFinish);
    ASSERT_EQ(map->Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(map->Tree()->topLevelItem(0)->text(0), "Sofa");
    EXPECT_EQ(map->Tree()->topLevelItem(0)->childCount(), 2);
    Save();

    // Ending now keeps the room with its position.
    EXPECT_TRUE(CancelRoomWiz());
    QApplication::processEvents();
    EXPECT_EQ(RoomsOfProject(), 1);
}

TEST_F(RoomWindowTest, LoadingAnEarlierPositionEndsTheRunOnTheViewerChoice)
{
    // A room measured before, in the workspace's project.
    com::ComPtr<IRoomEQs> rooms;
    com::ComPtr<IRoomEQ> earlier;
    com::ComPtr<IRoomPositions> positions;
    com::ComPtr<IRoomPosition> position;
    ASSERT_EQ(document->GetProject()->get_Rooms(rooms.Put()), S_OK);
    ASSERT_EQ(rooms->Add(com::ComBstr(u"Study"), earlier.Put()), S_OK);
    ASSERT_EQ(earlier->get_Positions(positions.Put()), S_OK);
    ASSERT_EQ(positions->Add(com::ComBstr(u"Desk"), position.Put()), S_OK);
    com::ComPtr<IRoomMeasurements> measurements;
    com::ComPtr<IRoomMeasurement> measurement;
    ASSERT_EQ(position->get_Measurements(measurements.Put()), S_OK);
    ASSERT_EQ(measurements->Add(com::ComBstr(u"Left"), measurement.Put()), S_OK);

    sheet = LaunchRoomWiz(host, &room.doc, &m_bConcurrent, {}, nullptr, nullptr);
    ASSERT_FALSE(sheet.isNull());
    Next(kRoomPageOldNew);
    auto* oldNew = dynamic_cast<CRoomWizOldNew*>(sheet->currentPage());
    ASSERT_NE(oldNew, nullptr);
    oldNew->ExistingButton()->click();
    CPelmTreeItems::Item* item = oldNew->Tree().Model().FindItem(position.Get());
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(oldNew->Tree().Model().ToggleByUser(item));
    Next(kRoomPageViewerFinish);
    EXPECT_FALSE(sheet->button(QWizard::NextButton)->isVisible());
    ASSERT_TRUE(sheet->button(QWizard::FinishButton)->isVisible());
    sheet->button(QWizard::FinishButton)->click();
    ASSERT_TRUE(Pump([&] { return sheet.isNull() && !IsRoomWizOpen(); }, 5000));
    // No control panel is open here to take the position: the user is told so.
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{kViewerWizNoControlPanel});
    EXPECT_EQ(RoomsOfProject(), 1);
}

} // namespace
