// The measurement wizard's level page in the program over the simulated device, reached as a user
// reaches it (Measure Speakers on a new project, through the pages), with the control panel's
// meters shown from the page: the wizard stands clear of the meters and of the fader wherever the
// screen has room for it, or else of the input meter and the fader, and lies wholly on the screen.
// Pictured, screen and all, as screenshots/level-page-<width>x<height>.png; run under a window
// manager (X server and openbox) the picture is the desktop a user sees.
#include "DevsimProgramFixture.h"
#include "GuiTestSupport.h"

#include "device/ui/IOManagerBar.h"
#include "halvane/ui/MainCommands.h"
#include "measure/ui/SpkrMeasureWiz.h"
#include "measure/ui/SpkrMeasureWizCfg.h"
#include "measure/ui/SpkrMeasureWizLev.h"
#include "measure/ui/SpkrMeasureWizParam.h"
#include "measure/ui/SpkrMeasureWizSN.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <vector>

using namespace gui_test;

namespace {

class LevelPageProgram : public DevsimProgramFixture
{
protected:
    template <class Page> Page* Next(int page) { return NextPage<Page>(*m_sheet, page); }
    void Type(QComboBox* combo, const QString& text) { TypeInCombo(combo, text); }

    QPointer<CSpkrMeasureWiz> m_sheet;
};

TEST_F(LevelPageProgram, TheWizardStandsClearOfTheMetersItShows)
{
    StartDevice();
    // The size a first start gives the main window.
    StartProgram(1100, 720);
    ASSERT_FALSE(HasFailure());
    Frame().move(0, 0);
    ASSERT_TRUE(Frame().Router().Run(ID_NEW_PROJECT));
    ASSERT_NE(Project(), nullptr);
    ASSERT_TRUE(Frame().Router().Run(ID_MEASURE_SPEAKERS));
    m_sheet = CSpkrMeasureWiz::OpenSheet();
    ASSERT_TRUE(m_sheet);
    ASSERT_EQ(m_sheet->currentId(), kPageProject);
    Next<CWizardPage>(kPageOldNew);
    auto* params = Next<CSpkrMeasureWizParam>(kPageParams);
    ASSERT_NE(params, nullptr);
    Type(params->ManufacturerCombo(), "Test Maker");
    Type(params->ModelCombo(), "TM-2");
    const int triAmp = params->ConfigCombo()->findText("Tri amp");
    ASSERT_GE(triAmp, 0);
    params->ConfigCombo()->setCurrentIndex(triAmp);
    emit params->ConfigCombo()->activated(triAmp);
    QCoreApplication::processEvents();
    ASSERT_NE(Next<CWizardPage>(kPageFreq), nullptr);
    auto* serial = Next<CSpkrMeasureWizSN>(kPageSerial);
    ASSERT_NE(serial, nullptr);
    serial->SerialCombo()->lineEdit()->clear();
    QTest::keyClicks(serial->SerialCombo()->lineEdit(), "0001");
    auto* config = Next<CSpkrMeasureWizCfg>(kPageConfig);
    ASSERT_NE(config, nullptr);
    config->Diagram()->Model().SelectFilter(1, kPositionLeft);
    auto* level = Next<CSpkrMeasureWizLev>(kPageLevel);
    ASSERT_NE(level, nullptr);
    ASSERT_TRUE(Until([&] { return level->Model().Playing(); }, 300000));

    QPushButton* meters = nullptr;
    for (QPushButton* button : level->findChildren<QPushButton*>())
        if (button->text().contains("Meters"))
            meters = button;
    ASSERT_NE(meters, nullptr);
    // "Show Meters" while the meters are out of sight; "Hide Meters" when they show already.
    if (meters->text().contains("Show"))
        meters->click();
    auto* bar = dynamic_cast<CIOManagerBar*>(&m_program->App().GetControlPanelBar());
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(Until([&] { return bar->IsWindowShown() && !bar->MetersArea().isEmpty(); }))
        << meters->text().toStdString();
    // The window system takes its time to move a window and report it.
    Until([] { return false; }, 1500);

    const QRect screen = m_sheet->screen()->availableGeometry();
    const QRect sheet = m_sheet->frameGeometry();
    const QRect clear = bar->MetersArea();
    const QString name = QString("level-page-%1x%2")
                             .arg(m_sheet->screen()->geometry().width())
                             .arg(m_sheet->screen()->geometry().height());
    QPixmap desktop = m_sheet->screen()->grabWindow(0);
    if (desktop.isNull() || QGuiApplication::platformName() == "offscreen")
        desktop = m_sheet->grab();
    EXPECT_TRUE(desktop.save(ScreenshotFile(name.toStdString())));
    std::printf("[level page] screen %d,%d %dx%d; sheet %d,%d %dx%d; meters %d,%d %dx%d\n",
                screen.x(), screen.y(), screen.width(), screen.height(), sheet.x(), sheet.y(),
                sheet.width(), sheet.height(), clear.x(), clear.y(), clear.width(), clear.height());
    EXPECT_TRUE(screen.contains(sheet)) << "the wizard lies on the screen";
    // Room beside, under or over the meters for the whole wizard: then it covers none of them.
    const bool room = screen.width() - clear.width() - 8 >= sheet.width() ||
                      screen.height() - clear.height() - 8 >= sheet.height();
    if (room) {
        EXPECT_FALSE(sheet.intersects(clear));
    }
    // Else it leaves in sight the input meter and the fader, where the screen beside them has
    // room for it.
    const std::vector<QRect> parts = bar->MeterParts();
    ASSERT_GE(parts.size(), 2u);
    const QRect needed = parts[0] | parts[1];
    if (std::max(needed.left() - screen.left(), screen.right() - needed.right()) - 8 >=
        sheet.width()) {
        EXPECT_FALSE(sheet.intersects(parts[0]));
        EXPECT_FALSE(sheet.intersects(parts[1]));
    }

    m_sheet->button(QWizard::CancelButton)->click();
    QCoreApplication::processEvents();
}

} // namespace
