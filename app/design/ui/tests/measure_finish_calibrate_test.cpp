// The measurement wizards' finish page and the calibration wizard together: "Calibrate
// Measurement" gives way while a calibration wizard is open, the list of viewers without any
// (picture screenshots/finish-page.png), and the run's measurements handed through the
// calibration wizard to an open speaker design.
#include "CalibrationFixture.h"

#include "measure/ui/ImportWiz.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

namespace {

class MeasureFinishCalibrate : public CalibrationFixture
{
protected:
    MeasureFinishCalibrate()
    {
        CImportWiz::SetSettings(
            [] {
                return ImportWizSettings{3, 0, 8192, 1};
            },
            [this](int autoRun) { remembered.push_back(autoRun); });
    }
    ~MeasureFinishCalibrate() override
    {
        delete measureSheet.data();
        QApplication::processEvents();
        CImportWiz::SetSettings({});
    }

    CSpkrMeasureWizFnsh* OpenFinishPage()
    {
        measureSheet = new CImportWiz;
        measureSheet->SetProject(document->GetProject());
        measureSheet->SetProjectDoc(document);
        measureSheet->m_strLastName = "Right";
        measureSheet->m_imported = {left, right};
        measureSheet->setStartId(CImportWiz::kPageFinish);
        measureSheet->resize(620, 520);
        measureSheet->show();
        QApplication::processEvents();
        return dynamic_cast<CSpkrMeasureWizFnsh*>(measureSheet->currentPage());
    }

    QPointer<CImportWiz> measureSheet;
    std::vector<int> remembered;
};

TEST_F(MeasureFinishCalibrate, CalibratingGivesWayWhileACalibrationWizardIsOpen)
{
    CSpkrMeasureWizFnsh* finish = OpenFinishPage();
    ASSERT_NE(finish, nullptr);
    // The remembered choice is calibrating, and it can.
    EXPECT_EQ(finish->Choice(), 1);
    EXPECT_TRUE(finish->Calibrate()->isEnabled());
    ASSERT_EQ(finish->Viewers()->count(), 1);
    EXPECT_EQ(finish->Viewers()->itemText(0), "New Viewer");
    EXPECT_FALSE(finish->Viewers()->isEnabled());
    Save(measureSheet, "finish-page");

    ASSERT_TRUE(LaunchSpkrAnalysisWiz({}));
    Pump(600);
    EXPECT_EQ(finish->Choice(), 0);
    EXPECT_FALSE(finish->Calibrate()->isEnabled());
    // Once it has gone the choice is offered again.
    EXPECT_EQ(CancelSpkrAnalysisWiz(), 1);
    Pump(600);
    EXPECT_EQ(CancelSpkrAnalysisWiz(), 0);
    EXPECT_TRUE(finish->Calibrate()->isEnabled());
    EXPECT_EQ(finish->Choice(), 0);
}

TEST_F(MeasureFinishCalibrate, TheRunsMeasurementsGoThroughTheCalibrationToAnOpenDesign)
{
    CSpkrMeasureWizFnsh* finish = OpenFinishPage();
    ASSERT_NE(finish, nullptr);
    ASSERT_EQ(finish->Choice(), 1);
    ASSERT_TRUE(measureSheet->button(QWizard::FinishButton)->isVisible());
    measureSheet->button(QWizard::FinishButton)->click();
    EXPECT_EQ(remembered, std::vector<int>{1});
    QPointer<CSpkrAnalysisWiz> calibration = CSpkrAnalysisWiz::Open();
    ASSERT_NE(calibration, nullptr);
    ASSERT_EQ(calibration->PresetItems().size(), 2u);
    // Both are tri-amp measurements: the choice of a template and of a configuration are passed.
    EXPECT_TRUE(calibration->m_bConfigAgreed);
    EXPECT_EQ(calibration->m_nConfig, PQ_TRIAMP);
    calibration->next();
    ASSERT_EQ(calibration->currentId(), CSpkrAnalysisWiz::kPageMeas);
    auto* meas = dynamic_cast<CSpkrAnalysisWizMeas*>(calibration->currentPage());
    EXPECT_EQ(meas->Checked().size(), 2u);
    EXPECT_EQ(meas->WizardButtons(), PSWIZB_BACK | PSWIZB_NEXT);
    calibration->next();
    ASSERT_EQ(calibration->currentId(), CSpkrAnalysisWiz::kPageName);
    calibration->next();
    ASSERT_EQ(calibration->currentId(), CSpkrAnalysisWiz::kPageFinish);
    // Back from the finish page passes over the pages skipped on the way.
    calibration->back();
    calibration->back();
    EXPECT_EQ(calibration->currentId(), CSpkrAnalysisWiz::kPageMeas);
    calibration->back();
    EXPECT_EQ(calibration->currentId(), CSpkrAnalysisWiz::kPageProject);
    calibration->next();
    calibration->next();
    calibration->next();
    ASSERT_EQ(calibration->currentId(), CSpkrAnalysisWiz::kPageFinish);
    calibration->button(QWizard::FinishButton)->click();
    EXPECT_TRUE(sink.Texts().empty()) << testing::PrintToString(sink.Texts());
    EXPECT_TRUE(PumpUntil([&] { return calibration.isNull(); }, 10000));
    // The design opens from a timer once the wizard has gone.
    PumpUntil([&] { return document->GetDesignCount() == 1 && document->GetDesign(0)->Window(); },
              10000);

    ASSERT_TRUE(TemplateNamed(com::Utf16FromUtf8(ConfigPrefix() + "_Run Template 1")));
    ASSERT_EQ(document->GetDesignCount(), 1);
    auto* design = dynamic_cast<CDesignSpkr*>(document->GetDesign(0));
    ASSERT_NE(design, nullptr);
    EXPECT_NE(design->Window(), nullptr);
    EXPECT_TRUE(design->IsProcessRunning());
}

} // namespace
