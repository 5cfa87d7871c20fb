// What every wizard gets from its sheet: the count of open wizards, the project it works on,
// the Cancel hook, and a modeless sheet that goes with its pages once closed.
#include "GuiTestSupport.h"
#include "HeadingLedger.h"

#include "widgets/ui/WizardSheet.h"
#include "shell/WizardEntryPoints.h"

#include <QAbstractButton>
#include <QPointer>
#include <QTimer>

using namespace gui_test;

namespace {

// Checks the wizard sheet's base class through a subclass that counts calls of its cancel hook.
// The tests follow a sheet's lifetime: the global count of sheets, the reference it holds on its
// project, and its end by Cancel, either out of a modal exec or by deferred deletion when
// modeless. The last test walks four pages and compares their headings. Application() comes first
// in each test because widgets need a running QApplication.
class CountingSheet final : public CWizardSheet
{
public:
    CountingSheet() : CWizardSheet(QStringLiteral("Test Wizard"), nullptr) {}
    void OnCancelWizard() override
    {
        ++cancels;
        // The base call does the closing: without it a cancelled modal sheet would not return from
        // exec and a modeless one would stay visible.
        CWizardSheet::OnCancelWizard();
    }
    int cancels = 0;
};

TEST(WizardSheet, CountsItselfWhileItExists)
{
    Application();
    // The counts are compared with this starting value, so sheets left from elsewhere in the
    // process do not matter.
    const int before = GetWizardRefCount();
    auto first = std::make_unique<CountingSheet>();
    {
        CountingSheet second;
        EXPECT_EQ(GetWizardRefCount(), before + 2);
    }
    EXPECT_EQ(GetWizardRefCount(), before + 1);
    first.reset();
    EXPECT_EQ(GetWizardRefCount(), before);
}

TEST(WizardSheet, HoldsItsProjectUntilAnotherIsSet)
{
    Application();
    app_test::PrivateSettings settings;
    CPelmoDataModel model;
    com::ComPtr<IProject> one;
    com::ComPtr<IProject> two;
    ASSERT_EQ(model.CreateProject(one), S_OK);
    ASSERT_EQ(model.CreateProject(two), S_OK);
    // Reads the reference count without changing it: AddRef raises it by one and Release returns
    // the value after lowering it again.
    const auto references = [](IProject* p) {
        p->AddRef();
        return p->Release();
    };
    // The baseline before a sheet holds the project. It serves for the second project too, which
    // was created in the same way.
    const ULONG alone = references(one.Get());
    {
        CountingSheet sheet;
        EXPECT_FALSE(sheet.GetProject());
        sheet.SetProject(one.Get());
        EXPECT_EQ(references(one.Get()), alone + 1);
        sheet.SetProject(one.Get()); // the same root: no second reference
        EXPECT_EQ(references(one.Get()), alone + 1);
        EXPECT_EQ(sheet.GetProject().Get(), one.Get());
        // Setting another project must release the first, so its count falls back from alone + 1
        // to alone.
        sheet.SetProject(two.Get());
        EXPECT_EQ(references(one.Get()), alone);
        EXPECT_EQ(sheet.GetProject().Get(), two.Get());
        // A made-up address that is only stored and compared; it must never be dereferenced.
        CDocument* document = reinterpret_cast<CDocument*>(0x10);
        sheet.SetProjectDoc(document);
        EXPECT_EQ(sheet.GetProjectDoc(), document);
    }
    // Checked after the sheet's scope has ended: its destructor gives back the reference on the
    // last project.
    EXPECT_EQ(references(two.Get()), alone);
}

TEST(WizardSheet, CancelRunsTheWizardsHookAndEndsAModalSheet)
{
    Application();
    CountingSheet sheet;
    sheet.AddPage(new CWizardPage);
    sheet.AddPage(new CWizardPage);
    // Queued before exec, which blocks; the click then arrives inside the sheet's own event loop.
    QTimer::singleShot(0, [&] { sheet.button(QWizard::CancelButton)->click(); });
    EXPECT_EQ(sheet.exec(), QDialog::Rejected);
    EXPECT_EQ(sheet.cancels, 1);
}

TEST(WizardSheet, AModelessSheetWithTheFlagGoesWithItsPagesOnceClosed)
{
    Application();
    // On the heap because the sheet deletes itself; the two QPointers turn null when their objects
    // are destroyed.
    auto* sheet = new CountingSheet;
    QPointer<CWizardPage> page = new CWizardPage;
    sheet->AddPage(page);
    sheet->SetDeletePagesAndSelf(true);
    QPointer<CWizardSheet> watched = sheet;
    sheet->RunModeless(false);
    ASSERT_TRUE(sheet->isVisible());
    sheet->OnCancelWizard();
    // Cancel hides the sheet at once, while the deletion follows later through the event loop,
    // hence the wait.
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(app_test::WaitForCondition([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        return watched.isNull();
    }));
    EXPECT_TRUE(page.isNull());
}

class NamedWhenActive final : public CWizardPage
{
public:
    explicit NamedWhenActive(QString title) : m_title(std::move(title)) {}
    void OnSetActive() override
    {
        CWizardPage::OnSetActive();
        // Set only on activation, so the heading has to pick up a title that was empty when the
        // page was added.
        setTitle(m_title);
    }

private:
    QString m_title;
};

// Pages head themselves alike however they are named: with a subtitle, with a title alone, or with
// a title given as they become active; a page without a title has no heading.
TEST(WizardSheet, EveryTitledPageIsHeadedAlike)
{
    Application();
    CountingSheet sheet;
    struct Case
    {
        const char* title;
        const char* subTitle;
        bool namedWhenActive;
    };
    // Page ids follow this order from 0 to 3. The page with id 2 has no title, which leaves three
    // headings for four pages.
    const Case cases[] = {{"Channels", "The following channels will be measured.", false},
                          {"Output Level", "", false},
                          {"", "", false},
                          {"Measurement Results", "", true}};
    for (const Case& c : cases) {
        auto* page = c.namedWhenActive ? new NamedWhenActive(c.title) : new CWizardPage;
        if (!c.namedWhenActive) {
            page->setTitle(c.title);
            page->setSubTitle(c.subTitle);
        }
        sheet.AddPage(page);
    }
    sheet.resize(600, 420);
    sheet.show();
    HeadingLedger headings;
    for (int id = 0; id < 4; ++id) {
        SCOPED_TRACE(id);
        ASSERT_EQ(sheet.currentId(), id);
        // Lets the page change and its layout finish before the heading is noted.
        QCoreApplication::processEvents();
        headings.Note(sheet);
        // Page 3 is the last, so there is no next page to go to.
        if (id < 3)
            sheet.next();
    }
    headings.ExpectAlike("wizard-sheet-headings");
    EXPECT_EQ(headings.Count(), 3) << "the untitled page has no heading";
}

} // namespace
