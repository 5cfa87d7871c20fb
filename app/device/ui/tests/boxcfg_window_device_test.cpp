// The configuration window against the simulated device: Save All runs the progress dialog to
// its end and leaves in the device's flash what Export writes for the same configuration; the
// window's tabs are pictured with the results.
#include "BoxCfgWindowSupport.h"

#include "DocumentFixture.h"

#include "BoxCfgWorkerSupport.h"

#include "device/BoxCfgLinkWrap.h"
#include "device/ui/BoxCfgCtrl.h"
#include "device/ui/BoxCfgProgressDlg.h"
#include "pelmo/classes/RoomInterfaces.h"
#include "shell/ThreadRegistry.h"
#include "tesk/EqPlot.h"
#include "workspace/ui/TreeDrop.h"

#include "LinkFixture.h"

#include <QLabel>
#include <QMimeData>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <fstream>

namespace {

using namespace boxcfg_window_test;
using boxcfg_worker_test::FakeClock;
using boxcfg_worker_test::FakeHost;

// Worker posts reach their targets on the user-interface thread, as in the program.
class QueuedPoster final : public IWorkerPoster
{
public:
    BOOL PostToMainWnd(UINT command, CommandTargetId target) override
    {
        QMetaObject::invokeMethod(
            qApp,
            [command, target] { GetCommandTargetMap().DispatchWorkerCommand(command, target); },
            Qt::QueuedConnection);
        return TRUE;
    }
};

std::vector<std::uint32_t> FileWords(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes(std::istreambuf_iterator<char>(in), {});
    std::vector<std::uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

class ConfigWindowDeviceTest : public WithApplication, public doc_test::WorkspaceTest
{
protected:
    void SetUp() override
    {
        App();
        RindleInitialize();
        StartupGate().SetEvent();
        SetWorkerPoster(&m_poster);
        SetMatlabDebugLog(false, m_log.Path().string());

        UsePrivateRuntimeFolder();
        CLink::SetTimings(FastTimings());
        m_pipe = std::make_shared<BytePipe>();
        DeviceModel model(boxcfg_worker_test::kOwnFirmware);
        model.m_unFComp = 4;
        m_device = std::make_unique<SimulatedDevice>(m_pipe, model);
        m_device->SetTimeouts(1000, 400);
        m_device->Start();
        m_link = new CLinkPipe(m_pipe);
        ASSERT_TRUE(WaitForLinkState(*m_link, LS_RUNNING, LI_OK, 5000));
        CLinkWrap wrap(m_link.get());
        m_workerHost.m_info = m_workerHost.m_cached = wrap.GetCachedInfo();
        m_workerHost.m_io = {false, false, true, false};
        m_wrap = std::make_unique<CBoxCfgLinkWrap>(m_link.get());
        m_docHost.target = m_docHost.device = m_workerHost.m_info;

        m_area.resize(1100, 720);
        m_area.show();
        m_services.host = &m_docHost;
        m_services.workerHost = &m_workerHost;
        m_services.link = m_wrap.get();
        m_services.clock = &m_clock;
        m_services.mdiArea = [this] { return &m_area; };
        m_services.exportFileName = [this] { return (m_log.Path() / "export.bin").string(); };
        m_factory = std::make_unique<CBoxCfgSubDocFactory>(m_services);
        host.factories.Register(SubDocumentKind::BoxCfg, m_factory.get());
        ASSERT_TRUE(workspace->OnNewDocument());
        m_project =
            workspace->OpenProject(doc_test::SaveProjectFile(folder.Path(), "Studio").string());
        ASSERT_NE(m_project, nullptr);
        com::ComPtr<IBoxCfgs> boxes;
        ASSERT_EQ(m_project->GetProject()->get_BoxCfgs(boxes.Put()), S_OK);
        ASSERT_EQ(boxes->Add(com::ComBstr(u"Tri-amp stereo"), m_config.Put()), S_OK);
        boxcfg_worker_test::MakeTriAmpStereo(m_config.Get());
        // The equaliser of the profile shown: a bass cut, a presence lift and a notch.
        com::ComPtr<IBoxCfgBank> bank;
        ASSERT_EQ(m_config->get_Bank(1, bank.Put()), S_OK);
        ASSERT_EQ(bank->put_EqualiserData(
                      boxcfg_test::FloatMatrix(3, 3, {80, 1.2f, -4, 2500, 1.5f, 3, 6000, 4, -6})),
                  S_OK);
    }

    void TearDown() override
    {
        workspace->DeleteContents();
        m_wrap.reset();
        m_link = nullptr;
        if (m_device) {
            EXPECT_TRUE(WaitFor([] { return !CLink::IsLinkThreadRunning(); }));
            m_device->Stop();
        }
        SetWorkerPoster(nullptr);
        SetMatlabDebugLog(false, "");
        RindleTerminate();
    }

    // Runs the events until the job has ended and its results are in the window.
    void RunUntilDone(CBoxCfgSubDoc& doc)
    {
        // The dialog of the job follows it to its end.
        ASSERT_NE(doc.ProgressDialog(), nullptr);
        ASSERT_TRUE(boxcfg_worker_test::WaitUntil([&] {
            App().processEvents();
            CBoxCfgProgressDlg* dialog = doc.ProgressDialog();
            if (!dialog)
                return false;
            dialog->Poll();
            return !dialog->Progress().IsPolling() && doc.Worker()->IsJobDone() &&
                   !doc.Worker()->IsJobRunning();
        }));
        for (int i = 0; i < 20; ++i) {
            App().processEvents();
            if (doc.ProgressDialog())
                doc.ProgressDialog()->Poll();
        }
    }

    std::vector<std::uint32_t> FlashArea()
    {
        return m_device->WithModel([](DeviceModel& model) { return model.m_programAreas[0]; });
    }

    const sorvan::testing::TempFolder m_log{"boxcfg-window"};
    QueuedPoster m_poster;
    FakeClock m_clock;
    FakeHost m_workerHost;
    FakeDocHost m_docHost;
    std::shared_ptr<BytePipe> m_pipe;
    std::unique_ptr<SimulatedDevice> m_device;
    TInstancePtr<CLinkPipe> m_link;
    std::unique_ptr<CBoxCfgLinkWrap> m_wrap;
    QMdiArea m_area;
    BoxCfgDocServices m_services;
    std::unique_ptr<CBoxCfgSubDocFactory> m_factory;
    CProjectDoc* m_project = nullptr;
    com::ComPtr<IBoxCfg> m_config;
};

TEST_F(ConfigWindowDeviceTest, SaveAllCompletesAndTheDeviceHoldsTheExportedImage)
{
    ASSERT_TRUE(OpenBoxCfg(m_config.Get()));
    auto* doc = dynamic_cast<CBoxCfgSubDoc*>(m_project->GetBoxCfg(0));
    ASSERT_NE(doc, nullptr);
    CBoxCfgFrame* frame = doc->Frame();
    frame->UpdateCommands();
    QToolButton* save = frame->ToolButton(boxcfg_commands::ID_SAVE_ALL);
    ASSERT_TRUE(save->isEnabled());
    // Twice: the second write starts from a configuration that holds the first one's results.
    for (int write = 0; write < 2; ++write) {
        SCOPED_TRACE(write);
        save->click();
        ASSERT_NE(doc->ProgressDialog(), nullptr) << testing::PrintToString(sink.Texts());
        RunUntilDone(*doc);
        ASSERT_EQ(doc->Worker()->GetStageNumber(), -2) << doc->Worker()->GetErrorText();
    }
    CBoxCfgProgressDlg* progress = doc->ProgressDialog();
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->Progress().IsCompleted());
    const auto steps = progress->findChildren<QLabel*>();
    ASSERT_GE(steps.size(), 5);
    EXPECT_TRUE(steps.at(4)->text().endsWith("Configuration complete"))
        << steps.at(4)->text().toStdString();
    SavePicture(*progress, "config-progress-complete");
    const std::vector<std::uint32_t> held = FlashArea();
    ASSERT_FALSE(held.empty());
    progress->close();

    // The results came back into the configuration and its charts.
    EXPECT_GT(doc->ChartData(CBoxCfgSubDoc::kFilters).GetPlotCount(), 0);

    doc->OnExport();
    RunUntilDone(*doc);
    ASSERT_EQ(doc->Worker()->GetStageNumber(), -2) << doc->Worker()->GetErrorText();
    // The bank-name records (words 6 to 261) also carry the configuration's modification time,
    // which each job's results write anew; the rest of the image is the same word for word.
    const std::vector<std::uint32_t> exported = FileWords(m_log.Path() / "export.bin");
    ASSERT_EQ(exported.size(), held.size());
    constexpr std::size_t kNamesFirst = 6, kNamesEnd = 6 + 256;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < held.size(); ++i)
        if ((i < kNamesFirst || i >= kNamesEnd) && exported[i] != held[i])
            ++differing;
    EXPECT_EQ(differing, 0u);
    EXPECT_LT(kNamesEnd, held.size());

    // The calibrated results of the fixture are its filters, so that the Result tab has plots.
    for (LONG p = 0; p < 4; ++p) {
        com::ComPtr<IBoxCfgBank> bank;
        ASSERT_EQ(m_config->get_Bank(p, bank.Put()), S_OK);
        com::ComVariant data;
        ASSERT_EQ(bank->get_Data(&data), S_OK);
        ASSERT_EQ(bank->put_Data2(data), S_OK);
    }
    doc->RebuildCubes();
    doc->RefreshPlots(doc->GetCurrentProfile(), true);
    if (CBoxCfgProgressDlg* dialog = doc->ProgressDialog())
        dialog->close();
    frame->UpdateCommands();
    const char* names[] = {"config-diagram", "config-equalizer", "config-filters", "config-result"};
    for (int tab = 0; tab < 4; ++tab) {
        frame->GetTabWindow()->setCurrentIndex(tab);
        SavePicture(*frame, names[tab]);
    }
}

// The band-edge ratio the tables keep for a quality factor.
float AlphaOf(double q)
{
    return static_cast<float>((1 + std::sqrt(1 + 4 * q * q)) / (2 * q));
}

// A room's equaliser, on the clipboard as the project explorer's Copy leaves it or dragged from
// there, goes onto the shown profile's EQ box in the Configuration tab; Save All then writes it
// into the device's parametric equalisers, the wide band of Q 0.5 with the rest.
TEST_F(ConfigWindowDeviceTest, ARoomsEqualiserPastedOrDroppedOnTheEqBoxReachesTheDeviceBySaveAll)
{
    constexpr unsigned kCopy = 57634, kPaste = 57637;
    com::ComPtr<IRoomEQs> rooms;
    ASSERT_EQ(m_project->GetProject()->get_Rooms(rooms.Put()), S_OK);
    const auto room = [&](const char16_t* name, const std::vector<float>& points) {
        com::ComPtr<IRoomEQ> made;
        EXPECT_EQ(rooms->Add(com::ComBstr(name), made.Put()), S_OK);
        EXPECT_EQ(made->put_EqualiserData(
                      boxcfg_test::FloatMatrix(3, static_cast<ULONG>(points.size() / 3), points)),
                  S_OK);
        return made;
    };
    // Rows: frequency, band-edge ratio, gain.
    const std::vector<float> pasted = {42,   AlphaOf(3.5), -7.5f,      90, AlphaOf(0.5),
                                       2.5f, 160,          AlphaOf(2), -4};
    const std::vector<float> dragged = {55, AlphaOf(1.5), -5, 120, AlphaOf(0.8), 3};
    const com::ComPtr<IRoomEQ> lounge = room(u"Lounge", pasted), den = room(u"Den", dragged);

    ASSERT_TRUE(OpenBoxCfg(m_config.Get()));
    auto* doc = dynamic_cast<CBoxCfgSubDoc*>(m_project->GetBoxCfg(0));
    ASSERT_NE(doc, nullptr);
    CBoxCfgFrame* frame = doc->Frame();
    frame->GetTabWindow()->setCurrentIndex(CBoxCfgFrame::kConfigurationTab);
    App().processEvents();
    CBoxCfgCtrl* diagram = frame->GetDiagram();
    const CRect box = diagram->Model().GetFilter(0, 0)->GetRect(diagram->ClientRect());
    const QPoint centre((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    const int profile = doc->GetCurrentProfile();
    const auto stored = [&] {
        BoxCfgMatrix points;
        doc->Model().GetEqualiserArray(profile, points);
        return std::vector<float>(points.values.begin(), points.values.end());
    };
    const auto enabled = [&](unsigned id) {
        CommandUpdate update(id);
        return frame->UpdateCommand(update) && update.GetEnabled().value_or(false);
    };

    // Nothing chosen, nothing to paste onto.
    CopyItemToClipboard(com::QueryAs<_Collectable>(lounge.Get()).Get());
    EXPECT_FALSE(enabled(kPaste));
    QTest::mouseClick(diagram, Qt::LeftButton, {}, centre);
    ASSERT_EQ(diagram->Model().GetSelectedFilter(), diagram->Model().GetFilter(0, 0));
    ASSERT_TRUE(enabled(kPaste));
    ASSERT_TRUE(frame->RunCommand(kPaste));
    EXPECT_EQ(stored(), pasted);
    EXPECT_EQ(doc->GetEQPlot()->GetPointCount(), 3) << "the Equalizer chart shows them";

    // A drag from the explorer is copied in on the drop.
    const std::unique_ptr<QMimeData> data = CreatePelmDragData(den.Get());
    QDragEnterEvent enter(centre, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(diagram, &enter);
    QDragMoveEvent move(centre, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(diagram, &move);
    EXPECT_TRUE(move.isAccepted());
    EXPECT_EQ(move.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(centre), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(diagram, &drop);
    EXPECT_EQ(stored(), dragged);

    // The room is still on the clipboard; then the EQ box's own Copy puts its profile there,
    // which the box takes back as it is.
    ASSERT_TRUE(frame->RunCommand(kPaste));
    ASSERT_EQ(stored(), pasted);
    ASSERT_TRUE(enabled(kCopy));
    ASSERT_TRUE(frame->RunCommand(kCopy));
    ASSERT_TRUE(enabled(kPaste));
    ASSERT_TRUE(frame->RunCommand(kPaste));
    ASSERT_EQ(stored(), pasted);
    // Other tabs answer Paste themselves.
    frame->GetTabWindow()->setCurrentIndex(CBoxCfgFrame::kEqualizerTab);
    App().processEvents();
    CommandUpdate elsewhere(kPaste);
    frame->UpdateCommand(elsewhere);
    EXPECT_FALSE(elsewhere.GetEnabled().value_or(false));

    frame->UpdateCommands();
    QToolButton* save = frame->ToolButton(boxcfg_commands::ID_SAVE_ALL);
    ASSERT_TRUE(save->isEnabled());
    save->click();
    ASSERT_NE(doc->ProgressDialog(), nullptr) << testing::PrintToString(sink.Texts());
    RunUntilDone(*doc);
    ASSERT_EQ(doc->Worker()->GetStageNumber(), -2) << doc->Worker()->GetErrorText();
    const std::vector<PeakingBand> held =
        m_device->WithModel([&](DeviceModel& model) { return model.ProfileEqualiser(profile); });
    ASSERT_EQ(held.size(), 3u);
    for (std::size_t k = 0; k < held.size(); ++k) {
        SCOPED_TRACE(k);
        // The device keeps the gain and the ratio as 16-bit flash floats.
        EXPECT_NEAR(held[k].hz, pasted[3 * k], 1e-3);
        EXPECT_NEAR(held[k].alpha, pasted[3 * k + 1], 2e-3 * pasted[3 * k + 1]);
        EXPECT_NEAR(held[k].gainDb, pasted[3 * k + 2], 0.02);
    }
    EXPECT_TRUE(sink.Texts().empty()) << testing::PrintToString(sink.Texts());
    if (CBoxCfgProgressDlg* dialog = doc->ProgressDialog())
        dialog->close();
}

} // namespace
