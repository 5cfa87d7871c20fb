#pragma once

// A speaker design document over a project made in place (DesignModelFixture.h), with a
// worker on the recording stand-in for Rindle whose passes the tests run themselves.
#include "DesignApp.h"
#include "DesignModelFixture.h"
#include "SpeakerFixture.h"

#include "design/DesignSpkr.h"
#include "design/ui/DesignFrame.h"

#include "tesk/ChartRecorder.h"
#include "tesk/ChartView.h"
#include "tesk/ChartWidget.h"
#include "tesk/LimitPlot.h"
#include "tesk/XoverPlot.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStyle>
#include <QTableView>

#include <cmath>
#include <filesystem>
#include <memory>

// <build>/screenshots/<name>.png.
inline QString ScreenshotFile(const std::string& name)
{
    const std::filesystem::path folder(SORVAN_SCREENSHOT_DIR);
    std::filesystem::create_directories(folder);
    return QString::fromStdString((folder / (name + ".png")).string());
}

// The cells and headers a legend shows, each with the width its text needs there.
inline std::vector<picture_check::ShownLabel> LegendLabels(const QTableView& legend)
{
    std::vector<picture_check::ShownLabel> labels;
    const QAbstractItemModel* model = legend.model();
    if (model == nullptr)
        return labels;
    const QFontMetrics cells = legend.fontMetrics();
    const int cellMargin =
        2 * (legend.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &legend) + 1);
    const QHeaderView& header = *legend.horizontalHeader();
    const int headerMargin =
        2 * legend.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
    const QRect shown = legend.viewport()->rect();
    for (int column = 0; column < model->columnCount(); ++column) {
        if (legend.isColumnHidden(column))
            continue;
        const QString title = model->headerData(column, Qt::Horizontal).toString();
        if (!title.isEmpty())
            labels.push_back({title.toStdString(),
                              header.fontMetrics().horizontalAdvance(title) + headerMargin,
                              QRect(header.sectionViewportPosition(column), 0,
                                    header.sectionSize(column), header.height())});
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, column);
            const QString text = model->data(index).toString();
            const QRect box = legend.visualRect(index);
            if (text.isEmpty() || !shown.intersects(box))
                continue;
            labels.push_back({text.toStdString(), cells.horizontalAdvance(text) + cellMargin, box});
        }
    }
    return labels;
}

// The findings of the picture check on a tab of a design window: its chart drawn as the
// window draws it, at a device pixel ratio, and its legend.
inline std::string CheckDesignTab(CDesignFrame& frame, int tab, double ratio)
{
    CChartView* view = frame.GetTabPane(tab, 0);
    if (view == nullptr || view->GetChartWidget() == nullptr)
        return "no chart in tab " + std::to_string(tab);
    const QWidget& widget = *view->GetChartWidget();
    CChartCtrl& chart = *view->GetChartCtrl();
    QImage image(widget.size() * ratio, QImage::Format_RGB32);
    const int dotsPerMeter = static_cast<int>(std::lround(widget.logicalDpiY() / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    picture_check::ChartFacts facts;
    {
        QPainter painter(&image);
        RecordingTarget target(&image, &painter, false);
        chart.OnDraw(&target);
        facts = picture_check::Scaled(FactsOf(chart, target), ratio);
    }
    // The limits, the measurement window and the crossover points are markers the user drags,
    // at the places the user chose, across the plot on purpose: they are not curves.
    if (const CChartData* data = chart.GetData())
        for (int i = 0; i < data->GetPlotCount(); ++i) {
            const CPlot* plot = data->GetPlot(i);
            if (dynamic_cast<const CLimitPlot*>(plot) == nullptr &&
                dynamic_cast<const CXoverPlot*>(plot) == nullptr)
                continue;
            const QColor marker = QColorOf(plot->GetColor());
            std::erase(facts.curves, marker);
            std::erase_if(facts.drawnCurves, [&marker](const picture_check::DrawnCurve& curve) {
                return curve.color == marker;
            });
        }
    if (const auto* legend = dynamic_cast<const QTableView*>(frame.GetTabLegend(tab)))
        facts.labels = LegendLabels(*legend);
    std::vector<picture_check::Finding> findings = picture_check::CheckPicture(image, facts);
    // The first impulse view's axis is 1.001 times the impulse's peak, by design. A design's
    // frequency charts hold flat target lines and stop bands cut at the floor, which the fill
    // measure takes for flat curves: their axes are checked by range instead.
    const auto* data = dynamic_cast<const CTavoChartData*>(chart.GetData());
    const bool impulse = data != nullptr && data->GetViewType() == 0;
    std::erase_if(findings, [impulse](const picture_check::Finding& f) {
        return f.kind == picture_check::Kind::flatCurves ||
               (impulse && f.kind == picture_check::Kind::curveOnFrame);
    });
    return picture_check::Describe(findings);
}

class DesignUiFixture : public design_test::DesignModelFixture
{
protected:
    void SetUp() override
    {
        App();
        DesignModelFixture::SetUp();
        CDesignSpkr::SetWorkerFactory([this] {
            auto* made = new CDesignSpkrProcess(calls);
            workers.emplace_back(made);
            return made;
        });
        CDesignSpkr::SetWorkerStarter([](CDesignSpkrProcess&) {});
    }
    void TearDown() override
    {
        doc.reset();
        CDesignSpkr::SetWorkerFactory({});
        CDesignSpkr::SetWorkerStarter({});
        workers.clear();
        DesignModelFixture::TearDown();
    }

    // A design of the configuration with its fixed charts.
    CDesignSpkr& Open(LONG configId)
    {
        MakeDesign(configId);
        doc = std::make_unique<CDesignSpkr>(design.Get());
        EXPECT_TRUE(doc->CreatePlots(configId - 1));
        return *doc;
    }

    // The plots of data-model items in a chart; -1 when the chart is missing.
    int ItemPlots(int slot) const
    {
        const CDesignChartData* chart = doc->GetChart(slot);
        if (!chart)
            return -1;
        int count = 0;
        for (int p = 0; p < chart->GetPlotCount(); ++p)
            count += PelmCubeOf(chart->GetPlot(p)) ? 1 : 0;
        return count;
    }

    RecordingRindle calls;
    std::vector<TInstancePtr<CDesignSpkrProcess>> workers;
    std::unique_ptr<CDesignSpkr> doc;
};
