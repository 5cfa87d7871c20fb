// The verification wizard's window against the simulated device's 3-way stereo speaker: a walk
// with Next from the welcome page to the closing hint, where the verification is stored in the
// correction and in the control panel's project; the one-page short forms for a missing or
// old device; and the entry points. Pictures go to screenshots/verification-<n>.png in page
// order.
#include "../../../workspace/tests/DocumentFixture.h"
#include "MeasureFixture.h"
#include "VerifyFixture.h"
#include "chart_test_support.h"

#include "measure/ui/SpkrMeasureWizCfg.h"
#include "measure/ui/SpkrMeasureWizLev.h"
#include "measure/ui/SpkrMeasureWizPrj.h"
#include "measure/ui/VerifyMeasWiz.h"
#include "measure/ui/VerifyMeasWizPages.h"
#include "shell/ComError.h"
#include "workspace/TavoViewerDlgBarModel.h"
#include "workspace/ui/PelmTreeCtrl.h"
#include "workspace/ui/TavoViewerFrame.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

namespace {

class AppEnvironment : public testing::Environment
{
public:
    // The pointer is cleared before the delete, and the application goes when the tests are over,
    // not during the destruction of statics.
    void TearDown() override { delete std::exchange(TestAppPointer(), nullptr); }
};
const testing::Environment* const g_app = testing::AddGlobalTestEnvironment(new AppEnvironment);

// A failure the wizard reports fails the test, with what was said.
class VerifyHost final : public FakeHost
{
public:
    // The error arrives as an exception_ptr, so it is thrown again to find its type. A data-model
    // error is reported with its code in hex and its description, another standard exception with
    // its text. The failure doesn't stop the test; the count lets a test check for zero at the
    // end.
    void ReportError(std::exception_ptr error) override
    {
        ++errors;
        try {
            std::rethrow_exception(error);
        } catch (const _com_error& e) {
            ADD_FAILURE() << "data-model error " << std::hex << e.Error() << " "
                          << com::Utf8FromUtf16(e.Description());
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
};

// The configuration document the sheet makes of its "New Box" for the diagram.
class DiagramDocument final : public ISubDocument, public IBoxCfgDiagramDoc
{
public:
    explicit DiagramDocument(IBoxCfg* config) : m_config(config) {}
    GUID ItemId() const override { return {}; }
    QWidget* Window() const override { return nullptr; }
    void Serialize(CArchive&) override {}
    std::string Title() const override { return "New Box"; }
    void Close() override {}
    IBoxCfg* GetBoxCfg() override { return m_config.Get(); }
    int GetCurrentProfile() override { return 0; }
    BOOL GetEqualiserData(int, numrt::Array&, numrt::Array&, numrt::Array&) override
    {
        return FALSE;
    }
    void AssignSpeaker(int, int, ISpeakerEQ*) override {}
    void AssignCorrection(int, int, ICorrection*) override {}

private:
    // The document holds its own ComPtr because the factory's pointer to the same configuration
    // ends when Create returns.
    com::ComPtr<IBoxCfg> m_config;
};

class DiagramFactory final : public ISubDocumentFactory
{
public:
    std::unique_ptr<ISubDocument> Create(IUnknown* item) override
    {
        // An item that isn't a box configuration gives a null pointer, and then no document is
        // made and nothing is counted.
        const auto config = com::QueryAs<IBoxCfg>(item);
        if (!config)
            return nullptr;
        ++made;
        return std::make_unique<DiagramDocument>(config.Get());
    }
    int made = 0;
};

// Joins the texts of the page's labels with line breaks, so a whole page can be compared with one
// string. Labels hidden on the page and empty ones are left out: "A", "" and "B" give "A\nB".
// isVisibleTo asks whether a label would show if the page did, so the page itself need not be on
// screen.
QString PageText(QWizardPage* page)
{
    QString text;
    for (QLabel* label : page->findChildren<QLabel*>())
        if (label->isVisibleTo(page) && !label->text().isEmpty())
            text += (text.isEmpty() ? "" : "\n") + label->text();
    return text;
}

class VerifyWindowTest : public MeasureFixture
{
protected:
    void SetUp() override
    {
        TestApp();
        MeasureFixture::SetUp();
        // The wizard's host and the workspace's host share the library of the test data, so both
        // work on the same corrections.
        host.library = data.library;
        host.bar.input = 0;
        workspaceHost.library = data.library;
        ASSERT_TRUE(workspace->OnNewDocument());
        // The host is given the address of a fixture member, so TearDown has to take the
        // registration out again before that member is destroyed.
        workspaceHost.factories.Register(SubDocumentKind::BoxCfg, &diagrams);
        // The viewer the wizard opens gets its window as in the program.
        RegisterViewerFrames();
        // The callback is kept outside the fixture and captures this. It must be replaced in
        // TearDown, or a later call would use a destroyed fixture.
        SetSpkrMeasureControlPanelProject([this] { return controlPanel.Get(); });
        // Two corrections of the same configuration sit in one group, so a test can suggest one
        // and switch to the other.
        first = data.AddCorrection(PQ_TRIAMP, u"Front", ThreeFilters());
        second = data.AddCorrection(PQ_TRIAMP, u"Rear", ThreeFilters());
        data.AddGroup(u"Set", {first.Get(), second.Get()});
    }
    void TearDown() override
    {
        // The sheet goes first, while the project callback, the diagram factory and the workspace
        // are still in place for its destructor and for the events it leaves behind.
        delete sheet.data();
        QApplication::processEvents();
        SetSpkrMeasureControlPanelProject({});
        workspaceHost.factories.Register(SubDocumentKind::BoxCfg, nullptr);
        workspace->DeleteContents();
        MeasureFixture::TearDown();
    }

    template <class Condition> bool Pump(Condition condition, int timeoutMs = 120000)
    {
        // Events are handled inside the polling, for up to 20 ms a try, since playing and
        // measuring report to the window through the event loop. On timeout the caller gets false.
        return WaitUntil(
            [&] {
                QApplication::processEvents(QEventLoop::AllEvents, 20);
                return condition();
            },
            timeoutMs);
    }

    void Save()
    {
        // Handling one event can post others, as when a new layout asks for a repaint, so several
        // rounds are run before the picture is taken.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        const std::filesystem::path shots = SORVAN_SCREENSHOT_DIR;
        std::filesystem::create_directories(shots);
        // The number counts the calls, the first being 1, so a Save added in the middle renames
        // the pictures after it.
        const std::string name = "verification-" + std::to_string(++shown) + ".png";
        EXPECT_TRUE(sheet->grab().save(QString::fromStdString((shots / name).string()))) << name;
    }

    // Clicks Next and returns the new page as the type asked for, or null if it is of another
    // type. A click on a disabled button does nothing, so an incomplete page shows up here as a
    // page number that hasn't changed. That check is an EXPECT and the test runs on, so callers
    // assert the pointer before using it.
    template <class Page> Page* Next(int page)
    {
        const int from = sheet->currentId();
        sheet->button(QWizard::NextButton)->click();
        QApplication::processEvents();
        EXPECT_EQ(sheet->currentId(), page) << "Next from page " << from;
        return dynamic_cast<Page*>(sheet->currentPage());
    }

    CPelmTreeItems::Item* ItemOf(CPelmTreeModel& tree, ICorrection* correction)
    {
        // Searches the tree depth first, as a correction may sit below a group. A std::function is
        // used because the search calls itself by name.
        const std::function<CPelmTreeItems::Item*(CPelmTreeItems::Item*)> find =
            [&](CPelmTreeItems::Item* at) -> CPelmTreeItems::Item* {
            for (const auto& child : at->children) {
                // A tree item holds a link and not the correction itself, so the link is followed
                // first. Items without a link are not matches, but their children are still
                // searched. IsSameObject compares COM identity, because two interface pointers to
                // one object need not be equal.
                const auto link = com::QueryAs<ISpkrCorrectionLink>(child->object.Get());
                com::ComPtr<ICorrection> linked;
                if (link && SUCCEEDED(link->get_Correction(linked.Put())) &&
                    com::IsSameObject(linked.Get(), correction))
                    return child.get();
                if (auto* found = find(child.get()))
                    return found;
            }
            return nullptr;
        };
        // The top item itself isn't tested, just what lies below it. Null means that no link leads
        // to this correction.
        return find(tree.Top());
    }

    VerifyData data;
    VerifyHost host;
    doc_test::FakeHost workspaceHost;
    // Members are destroyed in reverse order, so the workspace, declared after the host it is
    // built with, goes before it.
    std::unique_ptr<CWorkspaceDoc> workspace = std::make_unique<CWorkspaceDoc>(workspaceHost);
    com::ComPtr<IProject> controlPanel = class_test::NewProject();
    DiagramFactory diagrams;
    com::ComPtr<ICorrection> first, second;
    // Becomes null when the sheet is destroyed, which is how the tests see that a wizard has
    // ended.
    QPointer<CVerifyCorrMeasWiz> sheet;
    int shown = 0;
};

TEST_F(VerifyWindowTest, NextLeadsFromTheWelcomeToTheStoredVerification)
{
    // Suggests the second correction, so that the later switch to the first proves that the user's
    // choice counts and not the suggestion.
    sheet = LaunchVerifyWiz(host, data.design.Get(), 48000.0f, second.Get(), nullptr, nullptr);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->windowTitle(), "Verification Measurement");
    EXPECT_EQ(sheet->PageCount(), 7);
    // Opening the sheet has already made the one document that its diagram needs.
    EXPECT_EQ(diagrams.made, 1);
    sheet->resize(680, 560);
    QApplication::processEvents();
    EXPECT_EQ(PageText(sheet->currentPage()), kVerifyWelcome);
    // Either hiding or disabling Back on the first page is accepted; it must not be both visible
    // and enabled.
    EXPECT_FALSE(sheet->button(QWizard::BackButton)->isEnabled() &&
                 sheet->button(QWizard::BackButton)->isVisible());
    Save();

    // The suggested correction is checked; checking the other unchecks it.
    auto* select = Next<CVerifyCorrMeasSelect>(1);
    ASSERT_NE(select, nullptr);
    CPelmTreeModel& tree = select->Tree().Model();
    CPelmTreeItems::Item* rear = ItemOf(tree, second.Get());
    CPelmTreeItems::Item* front = ItemOf(tree, first.Get());
    ASSERT_TRUE(rear && front);
    EXPECT_TRUE(CPelmTreeModel::IsItemChecked(rear));
    EXPECT_TRUE(select->isComplete());
    ASSERT_TRUE(tree.ToggleByUser(front));
    EXPECT_TRUE(CPelmTreeModel::IsItemChecked(front));
    EXPECT_FALSE(CPelmTreeModel::IsItemChecked(rear));
    // The sheet has to follow the tick in the tree at once, because its correction is the one that
    // receives the verification at the end.
    EXPECT_TRUE(com::IsSameObject(sheet->Verify().m_pCorrection.Get(), first.Get()));
    EXPECT_GT(select->Signals()->count(), 0);
    EXPECT_EQ(select->Averages()->count(), static_cast<int>(AveragesList().size()));
    // A caption with a mnemonic shows it as one, never as a literal "&": it leads to its box.
    int captions = 0;
    for (QLabel* label : select->findChildren<QLabel*>()) {
        if (!label->text().contains('&'))
            continue;
        EXPECT_NE(label->buddy(), nullptr) << label->text().toStdString();
        if (label->text() == "Average o&ver") {
            EXPECT_EQ(label->buddy(), select->Averages());
            ++captions;
        }
    }
    // Without this count the loop would also pass if the expected caption were gone or had lost
    // its mnemonic.
    EXPECT_EQ(captions, 1);
    Save();

    auto* config = Next<CSpkrMeasureWizCfg>(2);
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(sheet->ConfigID(), PQ_TRIAMP);
    // Selecting in the diagram's model replaces a click on a speaker. The page must be complete
    // afterwards, or Next would stay disabled.
    config->Diagram()->Model().SelectFilter(1, kPositionLeft);
    ASSERT_TRUE(config->isComplete());
    Save();

    auto* level = Next<CSpkrMeasureWizLev>(3);
    ASSERT_NE(level, nullptr);
    ASSERT_TRUE(Pump([&] { return level->Model().Playing(); }));
    Save();
    // Back is one page back, to the diagram, and the level page plays again on Next.
    sheet->button(QWizard::BackButton)->click();
    QApplication::processEvents();
    ASSERT_EQ(sheet->currentId(), 2);
    level = Next<CSpkrMeasureWizLev>(3);
    ASSERT_NE(level, nullptr);
    ASSERT_TRUE(Pump([&] { return level->Model().Playing(); }));

    auto* measure = Next<CVerifyCorrMeasMeasure>(4);
    ASSERT_NE(measure, nullptr);
    // Waits for the whole run, with four minutes in place of the usual two.
    ASSERT_TRUE(Pump([&] { return measure->Model().Done(); }, 240000));
    // The run has to be requested with the filter applied, since a verification measures the
    // speaker through its correction.
    EXPECT_TRUE(sheet->LastRequest().applyFilter);
    Save();

    // Next keeps the correction's window: 5 ms delay and 20 ms at 48 kHz.
    auto* accept = Next<CVerifyCorrMeasAccept>(5);
    ASSERT_NE(accept, nullptr);
    // 5 ms at 48 kHz are 240 samples and 20 ms are 960, together 1200; the window holds one more,
    // 1201 rows. The three columns match the three filters of the tri-amp correction.
    EXPECT_EQ(sheet->m_Results.rows(), 1201);
    EXPECT_EQ(sheet->m_Results.cols(), 3);
    Save();

    Next<CVerifyCorrMeasPostHint>(6);
    EXPECT_EQ(PageText(sheet->currentPage()), kVerifyPostHint);
    com::ComVariant verified;
    // Read from the first correction, the one ticked by hand, and not from the suggested second.
    // The row count matches the sheet's results, so the window was stored at its full length.
    ASSERT_EQ(first->get_VerifyMeas(&verified), S_OK);
    numrt::Array back;
    SafeArrayToMatlab(verified, back);
    EXPECT_EQ(back.rows(), 1201);
    com::ComPtr<IData> items;
    // The control panel's project was new and separate from the workspace, so the one data item
    // and the one box configuration found there come from this walk.
    ASSERT_EQ(controlPanel->get_Data(items.Put()), S_OK);
    LONG count = 0;
    EXPECT_EQ(items->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);
    com::ComPtr<IBoxCfgs> configs;
    ASSERT_EQ(controlPanel->get_BoxCfgs(configs.Put()), S_OK);
    EXPECT_EQ(configs->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(sheet->button(QWizard::FinishButton)->isVisible());
    Save();
    // Covers the walk from the launch to the closing hint, including errors reported while events
    // were being handled.
    EXPECT_EQ(host.errors, 0);

    // The verification is shown in a new viewer, which goes with the test.
    ASSERT_EQ(workspace->GetViewerCount(), 1);
    CTavoViewerSubDoc* viewer = nullptr;
    workspace->GetViewer(0, &viewer);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->PlotRows().size(), 3u);
    // The viewer came back as a plain pointer. It is deleted here, before TearDown empties the
    // workspace.
    delete viewer;
}

TEST_F(VerifyWindowTest, AMissingOrOldDeviceGetsOneWarningWithFinishAndClose)
{
    // The first case has a higher firmware number than the last, which gets the full wizard, so
    // its warning comes from the missing connection. The last two differ only in rate: the same
    // firmware is enough at 48 kHz but too old at 96 kHz.
    const struct
    {
        bool connected;
        std::uint32_t firmware;
        float rate;
        const char* text; // null: the full wizard
    } cases[] = {
        {false, 0x00600802, 48000.0f, kVerifyNoDevice},
        {true, 0x00430002, 48000.0f, kVerifyOldFirmware},
        {true, 0x00590002, 96000.0f, kVerifyOldFirmware},
        {true, 0x00590002, 48000.0f, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.firmware << " " << c.rate);
        // Connection and firmware are set before the launch, because the number of pages is
        // settled by the time the sheet is returned.
        host.connected = c.connected;
        host.info = CBoxInfo(static_cast<int>(c.firmware), 0x00364100, 4);
        sheet = LaunchVerifyWiz(host, data.design.Get(), c.rate, nullptr, nullptr, nullptr);
        ASSERT_TRUE(sheet);
        QApplication::processEvents();
        if (c.text == nullptr) {
            EXPECT_EQ(sheet->PageCount(), 7);
        } else {
            EXPECT_EQ(sheet->PageCount(), 1);
            EXPECT_EQ(PageText(sheet->currentPage()), c.text);
            EXPECT_TRUE(sheet->button(QWizard::FinishButton)->isVisible());
            EXPECT_FALSE(sheet->button(QWizard::NextButton)->isVisible());
            EXPECT_EQ(sheet->buttonText(QWizard::CancelButton), "Close");
        }
        // One wizard may be open at a time, so a sheet left over from this case would make the
        // next launch return null.
        delete sheet.data();
        QApplication::processEvents();
    }
}

TEST_F(VerifyWindowTest, OneWizardAtATimeAndCancelEndsIt)
{
    EXPECT_TRUE(CanLaunchVerifyWiz());
    EXPECT_FALSE(IsVerifyWizOpen());
    EXPECT_FALSE(CancelVerifyWiz());
    {
        // Not beside an open speaker measurement.
        CSpkrMeasureWizModel measuring(host);
        // The mere existence of the speaker wizard's model blocks the launch. The inner scope
        // destroys it, so the launch below succeeds.
        EXPECT_FALSE(CanLaunchVerifyWiz());
        EXPECT_EQ(LaunchVerifyWiz(host, data.design.Get(), 48000.0f, nullptr, nullptr, nullptr),
                  nullptr);
    }
    sheet = LaunchVerifyWiz(host, data.design.Get(), 48000.0f, nullptr, nullptr, nullptr);
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(CanLaunchVerifyWiz());
    EXPECT_TRUE(IsVerifyWizOpen());
    // A second launch gives null here, unlike the speaker measurement wizard, which hands back its
    // open sheet.
    EXPECT_EQ(LaunchVerifyWiz(host, data.design.Get(), 48000.0f, nullptr, nullptr, nullptr),
              nullptr);
    // Without a suggested correction the selection page starts with Next off.
    auto* select = Next<CVerifyCorrMeasSelect>(1);
    ASSERT_NE(select, nullptr);
    EXPECT_FALSE(select->isComplete());
    EXPECT_FALSE(sheet->button(QWizard::NextButton)->isEnabled());
    // Back is the plain step back.
    sheet->button(QWizard::BackButton)->click();
    QApplication::processEvents();
    EXPECT_EQ(sheet->currentId(), 0);
    EXPECT_TRUE(CancelVerifyWiz());
    // Closing is finished by the event loop, so the entry points are asked again only after the
    // QPointer has cleared. A new launch must then be allowed.
    ASSERT_TRUE(Pump([&] { return sheet.isNull(); }, 5000));
    EXPECT_FALSE(IsVerifyWizOpen());
    EXPECT_TRUE(CanLaunchVerifyWiz());
}

} // namespace
