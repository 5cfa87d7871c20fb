// The chart model edits a point through the dialog this library hooks in when it loads.
#include "tesk/EqPlot.h"
#include "tesk/LimitPlot.h"
#include "tesk/XoverPlot.h"

#include "qt_app_support.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>

TEST(PlotEditDialogs, EditingAPointRunsThePlotsDialog)
{
    EnsureApplication();
    CLimitPlot limits;
    limits.AutoInit(3, 20.0f, 20000.0f);
    limits.SetValidRange(20.0f, 20000.0f);
    CEqPlot eq;
    eq.AddPoint(1000.0f, 3.0f, 2.0f);
    CXoverPlot xover;
    xover.AddPoint(500.0f, 48.0f);
    const struct
    {
        CPlot* plot;
        int index;
        const char* title;
    } cases[] = {{&limits, 1, "Limits Edit"}, {&eq, 0, "Eq Edit"}, {&xover, 0, "Crossover Edit"}};

    for (const auto& c : cases) {
        for (const bool accept : {false, true}) {
            std::string shown;
            // Closes the modal dialog from inside its own loop, as the user's button would.
            QTimer close;
            close.setSingleShot(true);
            QObject::connect(&close, &QTimer::timeout, [&] {
                if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                    shown = dialog->windowTitle().toStdString();
                    dialog->done(accept ? QDialog::Accepted : QDialog::Rejected);
                }
            });
            close.start(0);
            EXPECT_EQ(c.plot->EditPoint(c.index, nullptr) != 0, accept) << c.title;
            EXPECT_EQ(shown, c.title);
        }
    }
}
