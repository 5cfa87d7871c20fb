// The live-control bars' button, meter and fader: their properties, the events the bars hear,
// and the three drawn side by side.
#include "widgets/ui/LiveControls.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

namespace {

void EnsureApplication()
{
    // Static because QApplication refers to argc and argv for as long as it lives. The tests share
    // one application, whichever runs first.
    static int argc = 1;
    static char name[] = "live_controls_test";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr)
        new QApplication(argc, argv); // kept to the end: Qt's globals go before a static
}

TEST(LiveControlsTest, ButtonClickChangesTheValueOverThenTellsTheBar)
{
    EnsureApplication();
    CTavoButtonCtrl button(nullptr, "Mute");
    // Without a position mouseClick hits the widget's centre, so the button gets its natural size
    // first.
    button.resize(button.sizeHint());
    std::vector<bool> heard;
    // The callback reads the value back from the button, which shows that the value has changed
    // before the bar is told. Starting from true, two clicks are heard as false, then true.
    button.OnClicked([&] { heard.push_back(button.GetValue()); });
    button.SetValue(true);
    EXPECT_TRUE(heard.empty()) << "the program's own setting raises no event";
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(heard, (std::vector<bool>{false, true}));
    // A disabled widget gets no mouse events from Qt, so the count stays at 2.
    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_EQ(button.GetCaption(), "Mute");
}

TEST(LiveControlsTest, FaderReportsOnlyTheUsersMoves)
{
    EnsureApplication();
    CTavoFaderCtrl fader;
    fader.resize(64, 200);
    std::vector<double> heard;
    fader.OnValueChanged([&](double v) { heard.push_back(v); });
    // Also puts the fader away from the top, so that the first click below is a real change.
    fader.SetValue(0.5);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(fader.GetValue(), 0.5);

    // Read after the resize, as the click positions must fit the current geometry.
    const QRect groove = fader.Groove();
    QTest::mouseClick(&fader, Qt::LeftButton, {}, QPoint(groove.center().x(), groove.top()));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_DOUBLE_EQ(heard[0], 1.0) << "the top is full scale";
    QTest::mouseClick(&fader, Qt::LeftButton, {}, QPoint(groove.center().x(), groove.top()));
    EXPECT_EQ(heard.size(), 1u) << "no change, no event";

    // The step is in decibels while the value is linear: one key press down from 1.0 gives
    // 10^(-0.5/20), about 0.944, which the check turns back into -0.5 dB.
    fader.SetStep(0.5);
    QTest::keyClick(&fader, Qt::Key_Down);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_NEAR(20 * std::log10(heard[1]), -0.5, 1e-9);
    // A click below the groove is held to its lower end and gives exactly 0, not a small
    // remainder.
    QTest::mouseClick(&fader, Qt::LeftButton, {}, QPoint(groove.center().x(), groove.bottom() + 5));
    EXPECT_EQ(heard.back(), 0.0) << "the bottom is silence";
}

TEST(LiveControlsTest, ButtonMeterAndFaderDrawnAsOneFamily)
{
    EnsureApplication();
    QWidget panel;
    panel.setStyleSheet("background: rgb(236, 236, 236);");
    auto* layout = new QHBoxLayout(&panel);
    // Created without a parent: adding the widgets to the layouts hands them to the panel, which
    // deletes them when it goes out of scope.
    auto* buttons = new QWidget;
    auto* column = new QVBoxLayout(buttons);
    for (const char* caption : {"Mute", "Profile 1", "Bypass"}) {
        auto* button = new CTavoButtonCtrl(nullptr, caption);
        button->setFixedSize(button->sizeHint());
        // Of the three captions just "Profile 1" starts with P, so the picture shows one button on
        // and two off.
        button->SetValue(caption[0] == 'P');
        column->addWidget(button);
    }
    column->addStretch();
    layout->addWidget(buttons);

    auto* input = new CTavoMeterCtrl;
    input->SetLabel(0, "L");
    input->SetLabel(1, "R");
    input->SetLevel(0, 0.5);
    input->SetLevel(1, 0.95);
    input->SetClip(1, 1);
    input->setFixedSize(input->sizeHint());
    layout->addWidget(input);

    auto* output = new CTavoMeterCtrl;
    const char* outputs[] = {"L1", "R1", "L2", "R2", "L3", "R3"};
    for (short c = 0; c < 6; ++c) {
        output->SetLabel(c, outputs[c]);
        // Each channel is 3 dB below the one before: the first is at 10^-0.3 = 0.501, about -6 dB,
        // the sixth at 10^-1.05 = 0.089, or -21 dB.
        output->SetLevel(c, std::pow(10.0, -3.0 * c / 20 - 0.3));
    }
    output->SetDbOffset(0);
    output->setFixedSize(output->sizeHint());
    layout->addWidget(output);

    auto* fader = new CTavoFaderCtrl;
    // -12 dB as a linear value, about 0.251.
    fader->SetValue(std::pow(10.0, -12.0 / 20));
    fader->setFixedSize(fader->sizeHint());
    layout->addWidget(fader);
    panel.adjustSize();
    panel.show();
    QApplication::processEvents();

    const std::filesystem::path folder =
        std::filesystem::path(SORVAN_BIN_DIR).parent_path() / "screenshots";
    std::filesystem::create_directories(folder);
    // The check covers the saving of the picture; its look is left to whoever opens it.
    EXPECT_TRUE(
        panel.grab().save(QString::fromStdString((folder / "controls-family.png").string())));
}

} // namespace
