// A room corrected in the program against the simulated device's room, as a user goes about it:
// three listening positions measured through the room wizard from the Measure Room command (the
// microphone carried to the next seat between them), the room design opened from the project
// explorer with its average, Preset Equalizer and Calculate new correction, the room copied in
// the explorer and pasted onto a new configuration's EQ box, and Save All. The equaliser the
// device then holds, applied to the stored measurements as the device applies it, must flatten
// the positions' average over the modal range and leave no seat noticeably worse.
#include "../../../design/tests/RoomFigures.h"
#include "DevsimProgramFixture.h"
#include "GuiTestSupport.h"
#include <testing/ChildProcess.h>

#include "com/Bstr.h"
#include "design/DesignRoom.h"
#include "design/DesignRoomRules.h"
#include "design/DesignRules.h"
#include "design/ItemDispatch.h"
#include "design/RoomStages.h"
#include "design/ui/DesignFrame.h"
#include "design/ui/DesignRoomBar.h"
#include "device/BoxCfgSubDoc.h"
#include "device/ui/BoxCfgCtrl.h"
#include "device/ui/BoxCfgFrame.h"
#include "device/ui/BoxCfgProgressDlg.h"
#include "device/ui/BoxCfgWiz.h"
#include "devsim/DeviceModel.h"
#include "halvane/AppHelpers.h"
#include "halvane/Messages.h"
#include "halvane/ui/MainCommands.h"
#include "halvane/ui/ProgramCommands.h"
#include "measure/RoomWizModel.h"
#include "measure/ui/RoomWiz.h"
#include "shell/DataModelHelpers.h"
#include "tesk/EqPlot.h"
#include "workspace/ProjectDoc.h"
#include "workspace/WorkspaceDoc.h"
#include "workspace/ui/ProjectsView.h"
#include "workspace/ui/TreeDrop.h"
#include "workspace/ui/WizardPrj.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <thread>

using namespace gui_test;

namespace {

namespace fs = std::filesystem;

// The two counts fix most of the figures checked below: three positions of two channels each make
// the six plots the design has to show, and each stored position has to hold exactly kChannels
// measurements.
constexpr int kPositions = 3;
constexpr int kChannels = 2;
constexpr unsigned kEditCopy = 57634, kEditPaste = 57637;

// The four steps run in the order they are declared and hand results on through the project and
// the members. The room stored by the first is found again with OnlyRoom, its equaliser table is
// written by the second, and m_held is filled by the third for the last to judge.
class RoomCorrectionProgram : public DevsimProgramFixture
{
protected:
    void SetUp() override
    {
        // The prefix has to be set before the device starts, because it is passed on the command
        // line; the files read back after Save All are this path with .lines and .area0 added.
        m_dump = m_private.Folder().File("device");
        StartDevice({"--speaker", "3way-stereo-room", "--dump", m_dump});
    }
    void StartProgram() { DevsimProgramFixture::StartProgram(1440, 860); }

    // Clicks Next and returns the page reached as the type asked for, or null when the page is of
    // another type, so callers check the pointer before using it. A wrong page number is only an
    // EXPECT failure here and does not stop the caller by itself.
    template <class Page = CWizardPage> Page* Next(QWizard& sheet, int page)
    {
        const int from = sheet.currentId();
        sheet.button(QWizard::NextButton)->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(sheet.currentId(), page) << "Next from page " << from;
        return dynamic_cast<Page*>(sheet.currentPage());
    }

    void Picture(QWidget& widget, const std::string& name)
    {
        // Layout and paint events may still be queued after a page or tab change; several rounds
        // let follow-up events settle too, so the picture shows the finished state.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        EXPECT_TRUE(widget.grab().save(ScreenshotFile(name))) << name;
    }

    // The explorer's item of the object chosen and focused, as a click on it leaves it.
    void ChooseInExplorer(IUnknown* object)
    {
        // Commands run through the router afterwards, such as Calibrate Room and Copy, are meant
        // to act on this choice, so the selection is verified at the end rather than assumed.
        CProjectsView* view = Frame().ProjectExplorer()->ActiveProjectsView();
        ASSERT_NE(view, nullptr);
        view->ExpandEverything();
        CPelmTreeItems::Item* item = view->Explorer().FindItem(object);
        ASSERT_NE(item, nullptr);
        view->setCurrentIndex(view->Explorer().IndexOf(item));
        // A widget holds the keyboard focus only while its window is active, so the main window is
        // shown and activated before the view asks for the focus.
        Frame().show();
        Frame().activateWindow();
        view->setFocus();
        QCoreApplication::processEvents();
        ASSERT_EQ(view->SelectedObject(), static_cast<IUnknown*>(item->object.Get()));
    }

    void MeasureThreePositions();
    void MeasurePosition(int index);
    void DesignTheCorrection();
    void PasteOntoANewConfigurationAndSaveAll();
    void JudgeTheCorrection();

    std::string m_dump;
    // The pointer turns null when the sheet is deleted, which is how the end of the measuring step
    // notices that the wizard is really gone.
    QPointer<CRoomWiz> m_sheet;
    // Both raw pointers refer to documents fetched from the project, which this class never
    // deletes; each stays null until its step has run.
    CDesignRoom* m_design = nullptr;
    CBoxCfgSubDoc* m_config = nullptr;
    std::vector<PeakingBand> m_held; // the device's equaliser after Save All
};

// From the map page on: the position's name, its level and measurement, then Accept.
void RoomCorrectionProgram::MeasurePosition(int index)
{
    // The sheet must already stand on the map page, which holds for the first seat after the
    // channel page and for later seats after Back. The method ends on the last page, leaving it to
    // the caller to go back or finish.
    auto* map = dynamic_cast<CRoomWizMap*>(m_sheet->currentPage());
    ASSERT_NE(map, nullptr);
    // The index counts from zero and the name from one, so index 0 is stored as Seat 1.
    map->Name()->setText(QString("Seat %1").arg(index + 1));
    auto* level = Next<CRoomWizManualLev>(*m_sheet, kRoomPageLevel);
    ASSERT_NE(level, nullptr);
    // The measurement is asked for only once the level page reports that it is playing; if that
    // never happens, the sheet's stage is printed to show how far it got.
    ASSERT_TRUE(Until([&] { return level->Model().Playing(); }, 120000))
        << "stage " << m_sheet->GetStage();
    auto* measure = Next<CRoomWizMeasure>(*m_sheet, kRoomPageMeasure);
    ASSERT_NE(measure, nullptr);
    // QWizard enables Next only for a complete page, and a click on a disabled button does
    // nothing, so going on earlier would leave the sheet on this page.
    ASSERT_TRUE(Until([&] { return measure->isComplete(); }, 240000));
    ASSERT_NE(Next<CRoomWizAccept>(*m_sheet, kRoomPageAccept), nullptr);
    auto* last = Next<CRoomWizPostHint>(*m_sheet, kRoomPagePostHint);
    ASSERT_NE(last, nullptr);
    // The measurements stay out of the control panel.
    for (auto* box : last->findChildren<QCheckBox*>())
        box->setChecked(false);
}

// All seats are measured in one run of the wizard: the room and channels are chosen once, then
// each pass of the loop adds a position to the same room. A new project comes first, so that the
// room stored is the only one in it.
void RoomCorrectionProgram::MeasureThreePositions()
{
    ASSERT_TRUE(Frame().Router().Run(ID_NEW_PROJECT));
    ASSERT_NE(Project(), nullptr);
    ASSERT_TRUE(Frame().Router().Run(ID_MEASURE_ROOM));
    m_sheet = CRoomWiz::OpenSheet();
    ASSERT_TRUE(m_sheet);
    m_sheet->resize(700, 560);
    ASSERT_EQ(m_sheet->currentId(), kRoomPageProject);
    ASSERT_NE(Next<CRoomWizOldNew>(*m_sheet, kRoomPageOldNew), nullptr);
    auto* params = Next<CRoomWizParams>(*m_sheet, kRoomPageParams);
    ASSERT_NE(params, nullptr);
    // Next stays disabled until the room has a name, so the text has to be entered before leaving
    // this page.
    params->RoomCombo()->lineEdit()->setText("Lounge");
    auto* select = Next<CRoomWizSelect>(*m_sheet, kRoomPageSelect);
    ASSERT_NE(select, nullptr);
    // The left speaker whole: the profile's mode gives its woofer to the left subwoofer
    // channel and the rest to the left one (the averaging takes at most three a position).
    QTreeWidget* channels = select->Tree();
    ASSERT_EQ(channels->topLevelItemCount(), 4);
    for (int c = 0; c < kChannels; ++c)
        channels->topLevelItem(c)->setCheckState(0, Qt::Checked);
    ASSERT_NE(Next<CRoomWizMap>(*m_sheet, kRoomPageMap), nullptr);
    for (int p = 0; p < kPositions; ++p) {
        SCOPED_TRACE(p);
        if (p > 0) {
            // The user carries the microphone to the next seat, then asks for More.
            m_devsim.Signal(SIGUSR2);
            // The signal gives no answer to wait for, so the device process gets about 400 ms (20
            // rounds of 20 ms) to act on it, while the program's events keep being handled.
            for (int i = 0; i < 20; ++i) {
                QCoreApplication::processEvents();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            // Back on the last page serves as the request for another position: it has to lead
            // straight to the map page, not to the page before, with the room and channels kept.
            m_sheet->button(QWizard::BackButton)->click();
            QCoreApplication::processEvents();
            ASSERT_EQ(m_sheet->currentId(), kRoomPageMap);
        }
        MeasurePosition(p);
        // A failed ASSERT leaves only the function it stands in, so MeasurePosition returns here
        // even after one; without this check the next pass would work on the wrong page.
        ASSERT_FALSE(HasFailure());
    }
    m_sheet->button(QWizard::FinishButton)->click();
    // Both conditions are needed before the next step: the sheet object is deleted and the program
    // no longer counts a room wizard as open.
    ASSERT_TRUE(Until([&] { return m_sheet.isNull() && !IsRoomWizOpen(); }, 10000));

    const com::ComPtr<IRoomEQ> room = OnlyRoom();
    ASSERT_TRUE(room);
    com::ComPtr<IRoomPositions> positions;
    LONG count = 0;
    ASSERT_EQ(room->get_Positions(positions.Put()), S_OK);
    ASSERT_EQ(positions->get_Count(&count), S_OK);
    ASSERT_EQ(count, kPositions);
    EXPECT_TRUE(m_boxes.empty()) << testing::PrintToString(m_boxes);
}

// Works on the stored room through the design window: the design analyses the measurements, Preset
// Equalizer writes a table into the room, and Calculate stores a correction there. Each result is
// read back from the room itself, not from the window, since the paste step takes its table from
// there.
void RoomCorrectionProgram::DesignTheCorrection()
{
    const com::ComPtr<IRoomEQ> room = OnlyRoom();
    ASSERT_TRUE(room);
    ChooseInExplorer(room.Get());
    ASSERT_FALSE(HasFailure());
    // The count before the command is also the index of the design it adds: with none open, the
    // count becomes 1 and the new one is at index 0.
    const int designs = Project()->GetDesignCount();
    ASSERT_TRUE(Frame().Router().Run(ID_ITEM_CALIBRATE_ROOM));
    ASSERT_EQ(Project()->GetDesignCount(), designs + 1);
    m_design = dynamic_cast<CDesignRoom*>(Project()->GetDesign(designs));
    ASSERT_NE(m_design, nullptr);
    CDesignFrame* frame = DesignFrameOf(*m_design);
    ASSERT_NE(frame, nullptr);
    frame->showMaximized();
    // The average once the worker has analysed every position.
    ASSERT_TRUE(Until(
        [&] {
            // The chart and the worker may not exist yet while this is polled, so each is tested
            // before it is used. Six plots (2 channels at 3 positions) show that every measurement
            // has arrived, and the size of the average shows that the worker has produced a result
            // from them.
            const CDesignChartData* raw = m_design->GetChart(design_rules::kRawMeasurements);
            return raw && raw->GetPlotCount() == kChannels * kPositions &&
                   !m_design->IsProcessing() && m_design->GetWorker() &&
                   m_design->GetWorker()->GetAverage().Size(1) > 20;
        },
        120000))
        << "plots " << m_design->GetChart(design_rules::kRawMeasurements)->GetPlotCount()
        << ", busy " << m_design->IsProcessing() << ", positions "
        << (m_design->GetWorker() ? m_design->GetWorker()->GetPositionCount() : -1) << ", "
        << testing::PrintToString(m_boxes);
    frame->GetTabWindow()->setCurrentIndex(1);
    Picture(Frame(), "room-program-average");

    auto* bar = dynamic_cast<CDesignRoomDlgBar*>(frame->GetDialogBar());
    ASSERT_NE(bar, nullptr);
    // Runs one calculation from its button to the closing of its progress dialog. The button state
    // is refreshed inside the wait because it changes only when the commands are updated. An
    // ASSERT in here ends just the lambda, so every call is followed by a HasFailure check.
    const auto request = [&](QPushButton* button, const std::string& picture) {
        ASSERT_TRUE(Until([&] {
            bar->UpdateCommands();
            return button->isEnabled();
        }));
        button->click();
        QPointer<CDesignRoomProgressDlg> dialog(CDesignRoomProgressDlg::Current());
        ASSERT_FALSE(dialog.isNull());
        // The dialog is left open by the calculation, so its final progress can be checked and
        // pictured before OK closes it.
        ASSERT_TRUE(Until([&] { return dialog->Model().Step() == 2; }, 120000))
            << testing::PrintToString(m_boxes);
        EXPECT_EQ(dialog->ProgressBar()->value(), 100);
        if (!picture.empty())
            Picture(*dialog, picture);
        dialog->OkButton()->click();
        ASSERT_TRUE(Until([&] { return dialog.isNull(); }, 10000));
    };
    request(bar->PresetButton(), "room-program-progress-finished");
    ASSERT_FALSE(HasFailure());
    com::ComVariant table;
    ASSERT_EQ(room->get_EqualiserData(&table), S_OK);
    const std::vector<room_rules::EqPoint> points = room_rules::ReadEqTable(table);
    ASSERT_EQ(points.size(), static_cast<std::size_t>(room_stages::kDefaultEqPoints));
    std::printf("Preset Equalizer:\n");
    // The q of a point is an alpha value, not a Q, so it is converted for printing; the same
    // unconverted value is compared with the device's alpha after Save All.
    for (const auto& p : points)
        std::printf("  %6.1f Hz  Q %.2f  %+.2f dB\n", p.frequency, room_stages::QOfAlpha(p.q),
                    p.gain);
    ASSERT_EQ(m_design->GetEqPlot()->GetPointCount(), room_stages::kDefaultEqPoints);
    frame->GetTabWindow()->setCurrentIndex(1);
    Picture(Frame(), "room-program-preset-eq");

    // The empty name means that no picture is taken of this dialog.
    request(bar->CalculateButton(), "");
    ASSERT_FALSE(HasFailure());
    com::ComPtr<IRoomCorrectionGroups> groups;
    com::ComPtr<IRoomCorrectionGroup> group;
    com::ComPtr<IRoomCorrections> corrections;
    com::ComPtr<IRoomCorrection> correction;
    LONG count = 0;
    ASSERT_EQ(room->get_CorrectionGroups(groups.Put()), S_OK);
    ASSERT_EQ(groups->get_Count(&count), S_OK);
    // The room is new, so the calculation must have added exactly one group. These collections
    // count from 1, hence item 1 for the first.
    ASSERT_EQ(count, 1);
    ASSERT_EQ(groups->get_Item(1, group.Put()), S_OK);
    ASSERT_EQ(group->get_Corrections(corrections.Put()), S_OK);
    ASSERT_EQ(corrections->get_Item(1, correction.Put()), S_OK);
    com::ComVariant data;
    ASSERT_EQ(correction->get_Data(&data), S_OK);
    // V_ARRAY may be read only when the variant really holds an array, so this has to be a fatal
    // check.
    ASSERT_TRUE(V_VT(&data) & VT_ARRAY);
    LONG upper = 0;
    // The upper bound is the last valid index, not a length: a zero-based array of 8 values gives
    // 7, so one is added to get the number of taps.
    SafeArrayGetUBound(V_ARRAY(&data), 1, &upper);
    EXPECT_EQ(upper + 1, room_stages::kCorrectionTaps);
    std::printf("Stored correction: \"%s\" / \"%s\", %d taps\n",
                CItemDispatch(group.Get()).GetName().c_str(),
                CItemDispatch(correction.Get()).GetName().c_str(), static_cast<int>(upper + 1));
    // The tab of the correction set is added after the dialog has closed; index 2 exists only once
    // there are three tabs.
    ASSERT_TRUE(Until([&] { return frame->TabCount() == 3; }, 10000)) << "the set's tab";
    frame->GetTabWindow()->setCurrentIndex(2);
    Picture(Frame(), "room-program-correction");
    EXPECT_TRUE(m_boxes.empty()) << testing::PrintToString(m_boxes);
}

// Needs the equaliser table the design step stored in the room. It follows that table through the
// clipboard, the configuration and the serial link, and ends by comparing it with what the device
// received, which is kept in m_held.
void RoomCorrectionProgram::PasteOntoANewConfigurationAndSaveAll()
{
    // A configuration for the device, from the Configure wizard.
    ASSERT_TRUE(Frame().Router().Run(ID_CONFIGURE));
    QPointer<CBoxCfgWiz> wizard = CBoxCfgWiz::Open();
    ASSERT_TRUE(wizard);
    wizard->button(QWizard::NextButton)->click();
    wizard->button(QWizard::NextButton)->click();
    auto* name = dynamic_cast<CBoxCfgWizName*>(wizard->currentPage());
    ASSERT_NE(name, nullptr);
    name->NameEdit()->clear();
    QTest::keyClicks(name->NameEdit(), "Lounge speakers");
    // findText gives -1 when the mode is not offered, which the next check turns into a failure
    // instead of clearing the selection.
    const int mode = name->ModeList()->findText("Single-amp with optional stereo subwoofers");
    ASSERT_GE(mode, 0);
    name->ModeList()->setCurrentIndex(mode);
    // QComboBox sends activated only for a choice made by the user, not for setCurrentIndex, so
    // the signal is emitted by hand for whatever listens to it.
    emit name->ModeList()->activated(mode);
    QCoreApplication::processEvents();
    ASSERT_TRUE(Until([&] { return wizard->button(QWizard::NextButton)->isEnabled(); }));
    wizard->button(QWizard::NextButton)->click();
    ASSERT_TRUE(wizard->button(QWizard::FinishButton)->isEnabled());
    wizard->button(QWizard::FinishButton)->click();
    // Finishing may either delete the wizard or merely hide it; both count as closed.
    ASSERT_TRUE(Until([&] { return wizard.isNull() || !wizard->isVisible(); }));
    ASSERT_EQ(Project()->GetBoxCfgCount(), 1);
    m_config = dynamic_cast<CBoxCfgSubDoc*>(Project()->GetBoxCfg(0));
    ASSERT_NE(m_config, nullptr);
    CBoxCfgFrame* frame = m_config->Frame();
    ASSERT_NE(frame, nullptr);

    // Copy in the explorer, with the room chosen there.
    const com::ComPtr<IRoomEQ> room = OnlyRoom();
    ChooseInExplorer(room.Get());
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(Frame().Router().Update(kEditCopy).IsEnabled());
    ASSERT_TRUE(Frame().Router().Run(kEditCopy));
    ASSERT_TRUE(ClipboardHasPelmObject());

    // A click on the configuration's EQ box, then Paste.
    frame->showMaximized();
    frame->GetTabWindow()->setCurrentIndex(CBoxCfgFrame::kConfigurationTab);
    QCoreApplication::processEvents();
    CBoxCfgCtrl* diagram = frame->GetDiagram();
    // The box is laid out from the diagram's client area, so its rectangle is asked for only after
    // the maximised frame has handled its events. The click goes to the middle: edges at 100 and
    // 180 give 140.
    const CRect box = diagram->Model().GetFilter(0, 0)->GetRect(diagram->ClientRect());
    QTest::mouseClick(diagram, Qt::LeftButton, {},
                      QPoint((box.left + box.right) / 2, (box.top + box.bottom) / 2));
    QCoreApplication::processEvents();
    // Paste goes to the selected box, so a click that missed is caught here and not as a puzzling
    // paste failure later.
    ASSERT_EQ(diagram->Model().GetSelectedFilter(), diagram->Model().GetFilter(0, 0));
    ASSERT_TRUE(Frame().Router().Update(kEditPaste).IsEnabled());
    ASSERT_TRUE(Frame().Router().Run(kEditPaste));
    // The profile is remembered because the device's equaliser is later read for the same index;
    // it counts from zero and is printed one higher.
    const int profile = m_config->GetCurrentProfile();
    BoxCfgMatrix pasted;
    ASSERT_TRUE(m_config->Model().GetEqualiserArray(profile, pasted));
    com::ComVariant table;
    ASSERT_EQ(room->get_EqualiserData(&table), S_OK);
    const std::vector<room_rules::EqPoint> points = room_rules::ReadEqTable(table);
    // The pasted matrix has one column for each equaliser point of the room.
    ASSERT_EQ(pasted.columns, static_cast<int>(points.size()));
    Picture(*frame, "room-program-config-pasted");

    // Save All from the window's bar.
    frame->UpdateCommands();
    QToolButton* save = frame->ToolButton(boxcfg_commands::ID_SAVE_ALL);
    ASSERT_TRUE(save && save->isEnabled());
    save->click();
    ASSERT_NE(m_config->ProgressDialog(), nullptr) << testing::PrintToString(m_boxes);
    ASSERT_TRUE(Until(
        [&] {
            // The dialog is fetched anew on every poll because it may close during the wait. A
            // missing dialog is accepted, but the worker must be both done and no longer running.
            CBoxCfgProgressDlg* dialog = m_config->ProgressDialog();
            return m_config->Worker() && m_config->Worker()->IsJobDone() &&
                   !m_config->Worker()->IsJobRunning() &&
                   (!dialog || !dialog->Progress().IsPolling());
        },
        300000));
    // A job can be done without having succeeded, so the stage it ended in is checked as well,
    // with the worker's own error text as the message.
    ASSERT_EQ(m_config->Worker()->GetStageNumber(), -2) << m_config->Worker()->GetErrorText();
    if (CBoxCfgProgressDlg* dialog = m_config->ProgressDialog())
        dialog->close();

    // What the device holds: its own record of the equaliser writes, replayed.
    fs::remove(m_dump + ".lines");
    // Old files would satisfy the wait below at once, so both are removed before the signal; their
    // existence then proves a fresh dump.
    fs::remove(m_dump + ".area0");
    m_devsim.Signal(SIGUSR1);
    ASSERT_TRUE(
        Until([&] { return fs::exists(m_dump + ".lines") && fs::exists(m_dump + ".area0"); }));
    // A fresh model is fed only the lines that begin with the equaliser write command, so its
    // state comes from what was sent to the device and not from what the program believes it sent.
    DeviceModel device;
    std::ifstream lines(m_dump + ".lines");
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Ewrite ", 0) == 0)
            device.Handle(line);
    m_held = device.ProfileEqualiser(profile);
    // Equal sizes are required before the loop, which uses one index for both lists.
    ASSERT_EQ(m_held.size(), points.size());
    std::printf("The device's equaliser, profile %d:\n", profile + 1);
    for (std::size_t k = 0; k < m_held.size(); ++k) {
        std::printf("  %6.1f Hz  Q %.2f  %+.2f dB\n", m_held[k].hz,
                    room_stages::QOfAlpha(m_held[k].alpha), m_held[k].gainDb);
        // Values may be rounded on their way to the device, so they are compared within limits:
        // fixed ones for frequency and gain, a relative one for alpha, where 0.5 may differ by
        // 0.001.
        EXPECT_NEAR(m_held[k].hz, points[k].frequency, 1e-3);
        EXPECT_NEAR(m_held[k].gainDb, points[k].gain, 0.02);
        EXPECT_NEAR(m_held[k].alpha, points[k].q, 2e-3 * points[k].q);
    }
}

// The room is not measured again: the equaliser held by the device is applied in software to the
// stored measurements, and the same figures are computed with and without it. m_held must have
// been filled by the save step.
void RoomCorrectionProgram::JudgeTheCorrection()
{
    using namespace room_figures;
    const com::ComPtr<IRoomEQ> room = OnlyRoom();
    com::ComPtr<IRoomPositions> positions;
    ASSERT_EQ(room->get_Positions(positions.Put()), S_OK);
    std::vector<CMklArray> before, after;
    for (LONG p = 1; p <= kPositions; ++p) {
        com::ComPtr<IRoomPosition> position;
        com::ComPtr<IRoomMeasurements> measurements;
        ASSERT_EQ(positions->get_Item(p, position.Put()), S_OK);
        ASSERT_EQ(position->get_Measurements(measurements.Put()), S_OK);
        LONG count = 0;
        ASSERT_EQ(measurements->get_Count(&count), S_OK);
        ASSERT_EQ(count, kChannels);
        // The channels of a position are appended one after the other and handed over as a single
        // matrix of rows by kChannels. It has one row count, so the measurements of a position
        // need to be equally long.
        std::vector<double> samples;
        int rows = 0;
        for (LONG m = 1; m <= count; ++m) {
            com::ComPtr<IRoomMeasurement> measurement;
            ASSERT_EQ(measurements->get_Item(m, measurement.Put()), S_OK);
            com::ComVariant data;
            ASSERT_EQ(measurement->get_Data(&data), S_OK);
            const VARTYPE type = V_VT(&data);
            ASSERT_TRUE(type == (VT_ARRAY | VT_R4) || type == (VT_ARRAY | VT_R8)) << type;
            LONG upper = -1;
            SafeArrayGetUBound(V_ARRAY(&data), 1, &upper);
            rows = static_cast<int>(upper + 1);
            void* values = nullptr;
            // The array stays locked while its values are read through the raw pointer. No check
            // that could return early stands between here and the unlock. The element type,
            // already limited to float or double, decides how the pointer is read.
            SafeArrayAccessData(V_ARRAY(&data), &values);
            for (int i = 0; i < rows; ++i)
                samples.push_back(type == (VT_ARRAY | VT_R4) ? static_cast<float*>(values)[i]
                                                             : static_cast<double*>(values)[i]);
            SafeArrayUnaccessData(V_ARRAY(&data));
        }
        ASSERT_GT(rows, kRate / 10);
        before.emplace_back(rows, kChannels, samples.data(), nullptr);
        after.push_back(Equalised(before.back(), m_held));
    }
    const Figures b = Measured(before), a = Measured(after);
    std::printf("RMS deviation from the mid-band level, 20-300 Hz, 1/6 octave:\n");
    // The percentage is the share of the deviation removed: from 4 dB down to 2 dB prints 50.
    std::printf("  average: %.2f dB before, %.2f dB after (%.0f %% closer to flat)\n", b.average,
                a.average, 100 * (1 - a.average / b.average));
    for (int p = 0; p < kPositions; ++p)
        std::printf("  position %d: %.2f dB before, %.2f dB after\n", p + 1,
                    b.positions[static_cast<std::size_t>(p)],
                    a.positions[static_cast<std::size_t>(p)]);
    // At least two fifths of the average's deviation must go: 5.0 dB before allows at most 3.0 dB
    // after.
    EXPECT_LE(a.average, 0.6 * b.average);
    // One equaliser serves all seats, so a single seat may lose a little where the average gains;
    // up to 1 dB is tolerated, so 3.0 dB before may become 4.0 dB.
    for (int p = 0; p < kPositions; ++p)
        EXPECT_LE(a.positions[static_cast<std::size_t>(p)],
                  b.positions[static_cast<std::size_t>(p)] + 1.0)
            << "position " << p + 1;
    // The seats differ: the microphone was carried between them.
    EXPECT_GT(std::abs(b.positions[0] - b.positions[1]) + std::abs(b.positions[1] - b.positions[2]),
              0.2);
}

// The steps form one test because each builds on the state the last one left. A fatal failure
// inside a step returns only to this body, so HasFailure is asked after each to keep the next from
// using null pointers or missing data.
TEST_F(RoomCorrectionProgram, ThreeSeatsMeasuredDesignedPastedAndSavedFlattenTheRoom)
{
    StartProgram();
    ASSERT_FALSE(HasFailure());
    MeasureThreePositions();
    ASSERT_FALSE(HasFailure());
    DesignTheCorrection();
    ASSERT_FALSE(HasFailure());
    PasteOntoANewConfigurationAndSaveAll();
    ASSERT_FALSE(HasFailure());
    JudgeTheCorrection();
}

} // namespace
