// The new-configuration wizard as the user drives it: the pages in order, the configuration it
// creates and opens, the warning before it opens, the page it passes over when opened for an
// object, a device that only loads configurations, and workers that go on while it is open.
#include "device/ui/BoxCfgWiz.h"

#include "DeviceUiTestSupport.h"
#include "DocumentFixture.h"
#include "FakeWarningFlags.h"

#include "widgets/ui/WarningDialog.h"
#include "pelmo/classes/SpeakerInterfaces.h"
#include "shell/NumericLock.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <thread>

namespace {

using namespace doc_test;

// Packs a version word with the model in the top four bits, a fixed 4 from bit 16 up and the
// hardware number at the bottom. CodeVersion(2, 14) gives 0x2004000E. The model must stay below 16
// and the hardware below 0x10000, or the parts would run into each other.
constexpr std::uint32_t CodeVersion(std::uint32_t model, std::uint32_t hardware)
{
    return (model << 28) | (0x4u << 16) | hardware;
}

// The services installed here are lambdas that read the fixture's own fields when they are called.
// A test therefore sets info, safeMode or lastConfig before RunBoxCfgWizard and needs no new
// services for it.
class BoxCfgWizardTest : public WorkspaceTest
{
protected:
    BoxCfgWizardTest()
    {
        EXPECT_TRUE(workspace->OnNewDocument());
        document = workspace->OpenProject(SaveProjectFile(folder.Path(), "Lounge").string());
        info.m_bIdentified = 1;
        info.m_unCodeVersion = CodeVersion(2, 2);
        BoxCfgWizServices services;
        services.cachedBoxInfo = [this] { return info; };
        services.isSafeMode = [this] { return safeMode; };
        services.warningFlags = &flags;
        services.lastSpeakerConfig = [this] { return lastConfig; };
        services.openBoxCfg = [this](IBoxCfg* config) { opened.push_back(config); };
        services.mainWindow = &mainWindow;
        SetBoxCfgWizServices(services);
    }
    ~BoxCfgWizardTest() override
    {
        // The wizard has to be gone before the services are emptied, and both before the members
        // are destroyed, because the lambdas hold this fixture's address.
        CloseBoxCfgWizard();
        Settle();
        SetBoxCfgWizServices({});
    }

    // Lets a closed wizard go.
    static void Settle()
    {
        // Qt's processEvents does not by itself deliver the deferred deletions posted at the same
        // loop level, so they are sent explicitly. The extra rounds pick up events that the
        // handling of earlier ones has posted.
        for (int i = 0; i < 3; ++i) {
            App().processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // The check for null does not stop the caller, so call this while a wizard is open; otherwise
    // the return dereferences null.
    CBoxCfgWiz& Wizard()
    {
        CBoxCfgWiz* wizard = CBoxCfgWiz::Open();
        EXPECT_NE(wizard, nullptr);
        return *wizard;
    }
    // A hidden button counts as not enabled here, which matters where the wizard swaps Next and
    // Finish.
    bool Enabled(QWizard::WizardButton which)
    {
        QAbstractButton* button = Wizard().button(which);
        return button->isVisible() && button->isEnabled();
    }
    // Answers the warning dialog if it shows, ticking its check box first when asked.
    void AnswerWarning(bool yes, bool tick)
    {
        // Must be called before RunBoxCfgWizard: the warning runs its own modal loop inside that
        // call, and the zero timer fires in that loop. If no warning shows, the timer fires later,
        // finds no CWarningDlg and leaves the count alone.
        QTimer::singleShot(0, [this, yes, tick] {
            auto* dialog = dynamic_cast<CWarningDlg*>(QApplication::activeModalWidget());
            if (dialog == nullptr)
                return;
            ++warnings;
            if (tick)
                dialog->CheckBox()->setChecked(true);
            (yes ? dialog->AcceptButton() : dialog->CancelButton())->click();
        });
    }
    // Profiles count from 0. The mode starts at -1, so a failed read does not pass for mode 0.
    LONG ModeOfProfile(IBoxCfg* config, LONG profile)
    {
        com::ComPtr<IBoxCfgBank> bank;
        EXPECT_EQ(config->get_Bank(profile, bank.Put()), S_OK);
        LONG mode = -1;
        EXPECT_EQ(bank->get_Config(&mode), S_OK);
        return mode;
    }
    com::ComPtr<IBoxCfg> OnlyConfiguration()
    {
        com::ComPtr<IBoxCfgs> configs;
        EXPECT_EQ(document->GetProject()->get_BoxCfgs(configs.Put()), S_OK);
        LONG count = 0;
        EXPECT_EQ(configs->get_Count(&count), S_OK);
        EXPECT_EQ(count, 1);
        com::ComPtr<IBoxCfg> config;
        if (count >= 1) {
            // The collection counts its items from 1, unlike the profile numbers given to
            // get_Bank.
            EXPECT_EQ(configs->get_Item(1, config.Put()), S_OK);
        }
        return config;
    }

    QApplication& app = App(); // before any widget
    QWidget mainWindow;
    CProjectDoc* document = nullptr;
    CBoxInfo info;
    bool safeMode = false;
    int lastConfig = 3;
    FakeWarningFlags flags;
    std::vector<com::ComPtr<IBoxCfg>> opened;
    int warnings = 0;
};

TEST_F(BoxCfgWizardTest, CreatesANewConfigurationPageByPage)
{
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(RunBoxCfgWizard(nullptr));
    // An open wizard blocks a second one, although it is not modal and the main window stays
    // usable.
    EXPECT_FALSE(CanRunBoxCfgWizard());
    EXPECT_FALSE(RunBoxCfgWizard(nullptr)) << "a second wizard";
    CBoxCfgWiz& wizard = Wizard();
    wizard.resize(560, 420);
    EXPECT_EQ(wizard.windowTitle(), "Tavo Configuration Wizard");
    EXPECT_TRUE(wizard.isVisible());
    EXPECT_FALSE(wizard.isModal());
    EXPECT_EQ(wizard.ActiveIndex(), CBoxCfgWizModel::ProjectPage);
    EXPECT_TRUE(SaveScreenshot(wizard, "newconfig-1"));

    wizard.next();
    ASSERT_EQ(wizard.ActiveIndex(), CBoxCfgWizModel::OldNewPage);
    EXPECT_EQ(wizard.GetProject().Get(), document->GetProject());
    auto* oldNew = dynamic_cast<CBoxCfgWizOldNew*>(wizard.ActivePage());
    ASSERT_NE(oldNew, nullptr);
    EXPECT_EQ(oldNew->GetChoice(), CWizardOldNew::New);
    EXPECT_TRUE(oldNew->NewButton()->isEnabled());
    EXPECT_TRUE(SaveScreenshot(wizard, "newconfig-2"));

    wizard.next();
    ASSERT_EQ(wizard.ActiveIndex(), CBoxCfgWizModel::NamePage);
    auto* name = dynamic_cast<CBoxCfgWizName*>(wizard.ActivePage());
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->NameEdit()->text(), "Tavo Configuration 1");
    ASSERT_EQ(name->ModeList()->count(), 5);
    // The preselected mode comes from the lastSpeakerConfig service, which returns 3 in this test.
    EXPECT_EQ(name->ModeList()->currentText(), "Tri-amp");
    EXPECT_EQ(wizard.buttonText(QWizard::NextButton), "&Create");
    EXPECT_TRUE(Enabled(QWizard::NextButton));
    EXPECT_TRUE(SaveScreenshot(wizard, "newconfig-3"));
    // No name, no Next; the mode alone does not make up for it.
    name->NameEdit()->clear();
    EXPECT_FALSE(Enabled(QWizard::NextButton));
    // Clicks the button instead of calling next(), because a disabled Qt button ignores click().
    // This shows that the user cannot leave the page without a name.
    wizard.button(QWizard::NextButton)->click();
    EXPECT_EQ(wizard.ActiveIndex(), CBoxCfgWizModel::NamePage);
    name->NameEdit()->setText("Front stage");
    EXPECT_TRUE(Enabled(QWizard::NextButton));
    // The mode constant serves as the list row here. The loop over the profiles below confirms
    // that this row writes that same mode.
    name->ModeList()->setCurrentIndex(PQ_BM_BIAMPMONO);

    // This step, captioned Create, adds the configuration to the project and opens it. Both are
    // checked before Finish is clicked.
    wizard.next();
    ASSERT_EQ(wizard.ActiveIndex(), CBoxCfgWizModel::FinishPage);
    const com::ComPtr<IBoxCfg> config = OnlyConfiguration();
    ASSERT_TRUE(config);
    ASSERT_EQ(opened.size(), 1u);
    // Compares COM identity and not the raw pointers, since one object may be reached through
    // different interface pointers.
    EXPECT_TRUE(com::IsSameObject(opened[0].Get(), config.Get()));
    for (LONG profile = 0; profile < 4; ++profile)
        EXPECT_EQ(ModeOfProfile(config.Get(), profile), PQ_BM_BIAMPMONO);
    EXPECT_EQ(wizard.buttonText(QWizard::NextButton), "&Next >") << "the caption comes back";
    EXPECT_EQ(wizard.buttonText(QWizard::CancelButton), "Close");
    EXPECT_TRUE(Enabled(QWizard::FinishButton));
    // The configuration is already in the project at this point, so the last page offers no way
    // back.
    EXPECT_FALSE(wizard.button(QWizard::BackButton)->isEnabled());
    EXPECT_TRUE(SaveScreenshot(wizard, "newconfig-4"));

    wizard.button(QWizard::FinishButton)->click();
    Settle();
    EXPECT_EQ(CBoxCfgWiz::Open(), nullptr);
    EXPECT_TRUE(CanRunBoxCfgWizard());
    EXPECT_FALSE(IsBoxCfgWizardOpen());
}

TEST_F(BoxCfgWizardTest, TheFirstModelsEmptyEntryStillWritesTriAmp)
{
    // Model 1 has to be set before the wizard runs. Its mode list differs: row 0 has an empty
    // caption, and a last configuration of 0 selects nothing.
    info.m_unCodeVersion = CodeVersion(1, 2);
    lastConfig = 0;
    ASSERT_TRUE(RunBoxCfgWizard(nullptr));
    CBoxCfgWiz& wizard = Wizard();
    wizard.next();
    wizard.next();
    auto* name = dynamic_cast<CBoxCfgWizName*>(wizard.ActivePage());
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->ModeList()->currentIndex(), -1);
    EXPECT_FALSE(Enabled(QWizard::NextButton)) << "no mode chosen";
    EXPECT_EQ(name->ModeList()->itemText(0), "");
    // Choosing the row without a caption still counts as choosing a mode: the index goes from -1
    // to 0 and Next comes on.
    name->ModeList()->setCurrentIndex(0);
    EXPECT_TRUE(Enabled(QWizard::NextButton));
    wizard.next();
    const com::ComPtr<IBoxCfg> config = OnlyConfiguration();
    ASSERT_TRUE(config);
    // Row 0 is written as tri-amp. The first and the last of the four profiles are read to show
    // that the mode is not written to the current one alone.
    EXPECT_EQ(ModeOfProfile(config.Get(), 0), PQ_BM_TRIAMP);
    EXPECT_EQ(ModeOfProfile(config.Get(), 3), PQ_BM_TRIAMP);
}

TEST_F(BoxCfgWizardTest, TheNotConnectedWarningCanStopItAndBeSwitchedOff)
{
    // A device that answers, not in safe mode: no question.
    AnswerWarning(false, false);
    EXPECT_TRUE(RunBoxCfgWizard(nullptr));
    EXPECT_EQ(warnings, 0);
    CloseBoxCfgWizard();
    // Also lets the unused answer timer run out, so that it cannot answer the next warning in
    // place of the one queued for it.
    Settle();

    info.m_bIdentified = 0;
    AnswerWarning(false, false);
    // Answering no makes the call return false and leaves no wizard behind.
    EXPECT_FALSE(RunBoxCfgWizard(nullptr));
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(CBoxCfgWiz::Open(), nullptr);

    // Safe mode asks too; ticked and answered yes, it is not asked again.
    info.m_bIdentified = 1;
    safeMode = true;
    AnswerWarning(true, true);
    EXPECT_TRUE(RunBoxCfgWizard(nullptr));
    EXPECT_EQ(warnings, 2);
    EXPECT_NE(CBoxCfgWiz::Open(), nullptr);
    CloseBoxCfgWizard();
    Settle();
    ASSERT_TRUE(CanRunBoxCfgWizard());
    // The ticked answer is kept as IDYES under the warning's own id, and the next run takes it
    // from there.
    EXPECT_EQ(flags.values[IDS_BOXCFG_CONNECT_FIRST], IDYES);
    // A no is queued on purpose. If the warning showed again, the count would reach 3 and the
    // wizard would not open.
    AnswerWarning(false, false);
    EXPECT_TRUE(RunBoxCfgWizard(nullptr));
    EXPECT_EQ(warnings, 2);
    EXPECT_NE(CBoxCfgWiz::Open(), nullptr);
}

TEST_F(BoxCfgWizardTest, OpenedFromASpeakerDesignItPassesOverTheNewOrExistingPage)
{
    com::ComPtr<ISpeakerEQs> group;
    ASSERT_EQ(document->GetProject()->get_SpeakerEQs(group.Put()), S_OK);
    // Passing an object is what makes the wizard skip the page; the other tests pass null and get
    // it.
    ASSERT_TRUE(RunBoxCfgWizard(group.Get()));
    CBoxCfgWiz& wizard = Wizard();
    EXPECT_TRUE(wizard.IsOpenedForObject());
    wizard.next();
    EXPECT_EQ(wizard.ActiveIndex(), CBoxCfgWizModel::NamePage);
    // The page is passed over in both directions, so Back from the name page goes straight to the
    // project page.
    wizard.back();
    EXPECT_EQ(wizard.ActiveIndex(), CBoxCfgWizModel::ProjectPage);
    wizard.next();
    EXPECT_EQ(wizard.ActiveIndex(), CBoxCfgWizModel::NamePage);
}

TEST_F(BoxCfgWizardTest, HardwareFourteenOnlyLoadsAnExistingConfiguration)
{
    com::ComPtr<IBoxCfgs> configs;
    ASSERT_EQ(document->GetProject()->get_BoxCfgs(configs.Put()), S_OK);
    com::ComPtr<IBoxCfg> existing;
    // Added before the wizard runs, so that its tree has something to choose.
    ASSERT_EQ(configs->Add(com::ComBstr(u"Made earlier"), existing.Put()), S_OK);
    info.m_unCodeVersion = CodeVersion(2, 14);
    ASSERT_TRUE(RunBoxCfgWizard(nullptr));
    CBoxCfgWiz& wizard = Wizard();
    wizard.next();
    auto* oldNew = dynamic_cast<CBoxCfgWizOldNew*>(wizard.ActivePage());
    ASSERT_NE(oldNew, nullptr);
    EXPECT_EQ(oldNew->GetChoice(), CWizardOldNew::Existing);
    EXPECT_FALSE(oldNew->NewButton()->isEnabled());
    EXPECT_EQ(wizard.buttonText(QWizard::NextButton), "Finish");
    // Nothing is ticked in the tree yet, so there is no usable way to finish, whichever of the two
    // buttons is showing.
    EXPECT_FALSE(Enabled(QWizard::NextButton) || Enabled(QWizard::FinishButton));

    CPelmTreeModel& tree = oldNew->Tree().Model();
    CPelmTreeItems::Item* item = tree.FindItem(existing.Get());
    ASSERT_NE(item, nullptr);
    // Ticks the item as a user's click would, which is what brings Finish on.
    ASSERT_TRUE(tree.ToggleByUser(item));
    EXPECT_TRUE(Enabled(QWizard::FinishButton));
    wizard.button(QWizard::FinishButton)->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(com::IsSameObject(opened[0].Get(), existing.Get()));
    Settle();
    EXPECT_TRUE(CanRunBoxCfgWizard());
}

TEST_F(BoxCfgWizardTest, WorkersGoOnWhileTheWizardIsOpen)
{
    ASSERT_TRUE(RunBoxCfgWizard(nullptr));
    Wizard().next();
    // Depth 0 means the open wizard does not hold the numeric lock, so a worker can take it.
    EXPECT_EQ(GetNumericLockDepth(), 0);
    // A measurement or design worker takes the lock for its numeric work.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        CNumericLockScope lock;
        done = true;
    });
    QElapsedTimer waited;
    waited.start();
    // Keeps the event loop turning while it waits, as the running program does, and gives up after
    // five seconds so that a blocked worker fails the test without hanging it.
    while (!done && waited.elapsed() < 5000)
        App().processEvents(QEventLoop::AllEvents, 20);
    // The result is taken before the wizard is closed, because closing could let a blocked worker
    // finish and hide the failure.
    const bool finished = done;
    if (!finished)
        CloseBoxCfgWizard();
    Settle();
    // The thread must be joined before it and the flag it writes go out of scope; destroying a
    // joinable std::thread ends the program.
    worker.join();
    EXPECT_TRUE(finished) << "the worker waited for the wizard";
}

} // namespace
