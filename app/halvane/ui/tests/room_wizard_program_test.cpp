// The room measurement wizard in the program against the simulated device on a pseudo-terminal,
// as a user reaches it: the Measure Room command on a new project, the project and new-or-existing
// pages, a room measured and stored at one position, a second run that loads that position into
// the control panel's equaliser, and the room design opened from the project explorer on the
// stored room. Every page is pictured as screenshots/room-wizard-<n>.png, the design as
// room-design-from-wizard.png.
#include "DevsimProgramFixture.h"
#include "GuiTestSupport.h"
#include "HeadingLedger.h"
#include <testing/ChildProcess.h>

#include "com/Bstr.h"
#include "design/DesignRoom.h"
#include "design/DesignRules.h"
#include "design/ui/DesignFrame.h"
#include "halvane/AppHelpers.h"
#include "halvane/Messages.h"
#include "halvane/ui/ControlPanelWindow.h"
#include "halvane/ui/MainCommands.h"
#include "halvane/ui/ProgramCommands.h"
#include "measure/RoomWizOldNewModel.h"
#include "measure/ui/RoomWiz.h"
#include "workspace/ProjectDoc.h"
#include "workspace/TavoViewerSubDoc.h"
#include "workspace/WorkspaceDoc.h"
#include "workspace/ui/ProjectsView.h"
#include "workspace/ui/ViewerWiz.h"
#include "workspace/ui/WizardPrj.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>

#include <map>

using namespace gui_test;

namespace {

namespace fs = std::filesystem;

// The letter Alt picks in a caption: the one after a single '&'; 0 for none.
QChar Mnemonic(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return text[i + 1].toLower();
    }
    return QChar();
}

class RoomWizardProgram : public DevsimProgramFixture
{
protected:
    void SetUp() override { StartDevice(); }
    void StartProgram() { DevsimProgramFixture::StartProgram(1200, 800); }

    // The wizard as the Measure Room command opens it.
    void OpenWizard()
    {
        ASSERT_TRUE(Frame().Router().Run(ID_MEASURE_ROOM));
        m_sheet = CRoomWiz::OpenSheet();
        ASSERT_TRUE(m_sheet);
        m_sheet->resize(700, 560);
        ASSERT_EQ(m_sheet->currentId(), kRoomPageProject);
        EXPECT_EQ(m_sheet->m_pProject.Get(), nullptr) << "the project page gives the project";
    }

    // The next picture of the page shown, after checking that no two of its controls (with the
    // sheet's buttons) answer the same Alt letter.
    void Picture()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        std::map<QChar, QString> taken;
        const auto take = [&](const QString& text) {
            const QChar letter = Mnemonic(text);
            if (letter.isNull())
                return;
            const auto [at, fresh] = taken.emplace(letter, text);
            EXPECT_TRUE(fresh) << "page " << m_sheet->currentId() << ": \"" << text.toStdString()
                               << "\" and \"" << at->second.toStdString() << "\"";
        };
        for (auto* button : m_sheet->findChildren<QAbstractButton*>())
            if (button->isVisible())
                take(button->text());
        for (auto* label : m_sheet->currentPage()->findChildren<QLabel*>())
            if (label->isVisible() && label->buddy() != nullptr)
                take(label->text());
        for (auto* group : m_sheet->currentPage()->findChildren<QGroupBox*>())
            if (group->isVisible())
                take(group->title());
        const std::string name = "room-wizard-" + std::to_string(++m_pictures);
        EXPECT_TRUE(m_sheet->grab().save(ScreenshotFile(name))) << name;
        m_headings.Note(*m_sheet);
    }

    template <class Page = CWizardPage> Page* Next(int page)
    {
        return NextPage<Page>(*m_sheet, page);
    }

    void MeasureANewRoom();
    void LoadTheStoredPosition();
    void OpenTheRoomDesign();

    QPointer<CRoomWiz> m_sheet;
    int m_pictures = 0;
    LONG m_stored = 0;
    HeadingLedger m_headings;
};

void RoomWizardProgram::MeasureANewRoom()
{
    ASSERT_TRUE(Frame().Router().Run(ID_NEW_PROJECT));
    ASSERT_NE(Project(), nullptr);
    OpenWizard();
    ASSERT_FALSE(HasFailure());

    auto* project = dynamic_cast<CWizardPrj*>(m_sheet->currentPage());
    ASSERT_NE(project, nullptr);
    EXPECT_TRUE(m_sheet->button(QWizard::NextButton)->isEnabled());
    Picture();
    auto* oldNew = Next<CRoomWizOldNew>(kRoomPageOldNew);
    ASSERT_NE(oldNew, nullptr);
    EXPECT_EQ(m_sheet->m_pProject.Get(), Project()->GetProject());
    EXPECT_TRUE(oldNew->NewButton()->isChecked());
    EXPECT_FALSE(oldNew->Tree().isVisible());
    Picture();

    // The device answers: the warning page is passed over.
    auto* params = Next<CRoomWizParams>(kRoomPageParams);
    ASSERT_NE(params, nullptr);
    EXPECT_FALSE(m_sheet->button(QWizard::NextButton)->isEnabled()) << "no room named yet";
    params->RoomCombo()->lineEdit()->setText("Lounge");
    ASSERT_TRUE(m_sheet->button(QWizard::NextButton)->isEnabled());
    Picture();
    auto* select = Next<CRoomWizSelect>(kRoomPageSelect);
    ASSERT_NE(select, nullptr);
    ASSERT_GT(select->Tree()->topLevelItemCount(), 0);
    // The device's profile has every speaker switched off: the user ticks the left and right
    // speakers.
    QTreeWidget* channels = select->Tree();
    ASSERT_EQ(channels->topLevelItemCount(), 4);
    EXPECT_EQ(m_sheet->SelectedCount(), 0);
    channels->topLevelItem(0)->setCheckState(0, Qt::Checked);
    channels->topLevelItem(3)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(channels->topLevelItem(3)->text(0), "Right (Disabled)");
    const int records = 2;
    Picture();
    auto* map = Next<CRoomWizMap>(kRoomPageMap);
    ASSERT_NE(map, nullptr);
    map->Name()->setText("Sofa");
    Picture();

    auto* level = Next<CRoomWizManualLev>(kRoomPageLevel);
    ASSERT_NE(level, nullptr);
    ASSERT_TRUE(Until([&] { return level->Model().Playing(); }, 120000))
        << "stage " << m_sheet->GetStage();
    Picture();
    auto* measure = Next<CRoomWizMeasure>(kRoomPageMeasure);
    ASSERT_NE(measure, nullptr);
    ASSERT_TRUE(Until([&] { return measure->isComplete(); }, 240000))
        << measure->Model().RecordsDone() << " of " << records;
    Picture();
    ASSERT_NE(Next<CRoomWizAccept>(kRoomPageAccept), nullptr);
    Picture();

    // Accept stores the position in the project's new room.
    ASSERT_NE(Next<CRoomWizPostHint>(kRoomPagePostHint), nullptr);
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
    const com::ComPtr<IRoomEQ> room = OnlyRoom();
    ASSERT_TRUE(room);
    com::ComBstr name;
    ASSERT_EQ(room->get_Name(name.Put()), S_OK);
    EXPECT_EQ(com::Utf8FromBstr(name.Get()), "Lounge");
    com::ComPtr<IRoomPositions> positions;
    com::ComPtr<IRoomPosition> position;
    com::ComPtr<IRoomMeasurements> measurements;
    LONG count = 0;
    ASSERT_EQ(room->get_Positions(positions.Put()), S_OK);
    ASSERT_EQ(positions->get_Count(&count), S_OK);
    ASSERT_EQ(count, 1);
    ASSERT_EQ(positions->get_Item(1, position.Put()), S_OK);
    ASSERT_EQ(position->get_Measurements(measurements.Put()), S_OK);
    ASSERT_EQ(measurements->get_Count(&m_stored), S_OK);
    EXPECT_EQ(m_stored, records);
    Picture();

    m_sheet->button(QWizard::FinishButton)->click();
    ASSERT_TRUE(Until([&] { return m_sheet.isNull() && !IsRoomWizOpen(); }, 10000));
    EXPECT_EQ(OnlyRoom().Get(), room.Get()) << "a room with a position stays";
}

void RoomWizardProgram::LoadTheStoredPosition()
{
    const com::ComPtr<IRoomEQ> room = OnlyRoom();
    ASSERT_TRUE(room);
    com::ComPtr<IRoomPositions> positions;
    com::ComPtr<IRoomPosition> position;
    ASSERT_EQ(room->get_Positions(positions.Put()), S_OK);
    ASSERT_EQ(positions->get_Item(1, position.Put()), S_OK);
    auto* panel =
        dynamic_cast<CControlPanelWindow*>(m_program->Workspace().ControlPanel().Window());
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->Viewer(), nullptr);
    const int plotsBefore = panel->Viewer()->GetChartData().GetPlotCount();

    OpenWizard();
    ASSERT_FALSE(HasFailure());
    Picture();
    auto* oldNew = Next<CRoomWizOldNew>(kRoomPageOldNew);
    ASSERT_NE(oldNew, nullptr);
    oldNew->ExistingButton()->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(oldNew->Tree().isVisible());
    CPelmTreeModel& tree = oldNew->Tree().Model();
    // The room and its position are offered; nothing else of the project is.
    ASSERT_NE(tree.FindItem(room.Get()), nullptr);
    CPelmTreeItems::Item* item = tree.FindItem(position.Get());
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(m_sheet->button(QWizard::NextButton)->isEnabled()) << "nothing ticked yet";
    oldNew->Tree().ExpandEverything();
    ASSERT_TRUE(tree.ToggleByUser(item));
    ASSERT_TRUE(m_sheet->button(QWizard::NextButton)->isEnabled());
    Picture();

    // The viewer choice follows, with the control panel's equaliser chosen.
    auto* finish = Next<CViewerWizFnsh>(kRoomPageViewerFinish);
    ASSERT_NE(finish, nullptr);
    EXPECT_EQ(finish->Destination()->currentText().toStdString(), kViewerWizControlPanel);
    EXPECT_TRUE(m_sheet->button(QWizard::FinishButton)->isVisible());
    EXPECT_FALSE(m_sheet->button(QWizard::NextButton)->isVisible()) << "the run ends here";
    Picture();
    m_sheet->button(QWizard::FinishButton)->click();
    ASSERT_TRUE(Until([&] { return m_sheet.isNull() && !IsRoomWizOpen(); }, 10000));
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
    // One curve per stored measurement of the position.
    EXPECT_EQ(panel->Viewer()->GetChartData().GetPlotCount(), plotsBefore + m_stored);
    EXPECT_EQ(OnlyRoom().Get(), room.Get()) << "loading adds no room";
}

void RoomWizardProgram::OpenTheRoomDesign()
{
    const com::ComPtr<IRoomEQ> room = OnlyRoom();
    ASSERT_TRUE(room);
    // The room is chosen in the project explorer, and its Calibrate Room command opens it.
    CProjectsView* view = Frame().ProjectExplorer()->ActiveProjectsView();
    ASSERT_NE(view, nullptr);
    view->ExpandEverything();
    CPelmTreeItems::Item* item = view->Explorer().FindItem(room.Get());
    ASSERT_NE(item, nullptr);
    view->setCurrentIndex(view->Explorer().IndexOf(item));
    Frame().show();
    Frame().activateWindow();
    view->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(view->SelectedObject(), static_cast<IUnknown*>(item->object.Get()));
    const int designs = Project()->GetDesignCount();
    ASSERT_TRUE(Frame().Router().Update(ID_ITEM_CALIBRATE_ROOM).IsEnabled());
    ASSERT_TRUE(Frame().Router().Run(ID_ITEM_CALIBRATE_ROOM));
    ASSERT_EQ(Project()->GetDesignCount(), designs + 1);
    auto* design = dynamic_cast<CDesignRoom*>(Project()->GetDesign(designs));
    ASSERT_NE(design, nullptr);
    EXPECT_EQ(design->GetRoom(), room.Get());
    // Every stored measurement is drawn in the raw chart once the worker has analysed them.
    ASSERT_TRUE(Until(
        [&] {
            const CDesignChartData* raw = design->GetChart(design_rules::kRawMeasurements);
            return raw != nullptr && raw->GetPlotCount() == m_stored && !design->IsProcessing();
        },
        120000));
    CDesignFrame* frame = DesignFrameOf(*design);
    ASSERT_NE(frame, nullptr);
    frame->showMaximized();
    // Wide enough an explorer to read the room's position and measurements beside it.
    Frame().resize(1440, 860);
    QCoreApplication::processEvents();
    Frame().resizeDocks({Frame().ProjectExplorer()}, {250}, Qt::Horizontal);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(Frame().grab().save(ScreenshotFile("room-design-from-wizard")));
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
}

TEST_F(RoomWizardProgram, MeasureRoomStoresANewRoomLoadsItAgainAndItsDesignShowsThePosition)
{
    StartProgram();
    ASSERT_FALSE(HasFailure());
    MeasureANewRoom();
    ASSERT_FALSE(HasFailure());
    m_headings.ExpectAlike("room-wizard-headings");
    LoadTheStoredPosition();
    ASSERT_FALSE(HasFailure());
    OpenTheRoomDesign();
}

} // namespace
