/*
 * Shows the measured curves and a list of diagnoses, and lets the user accept the results or go
 * back to retry. Activating the page computes the current view through the model, turns each
 * column of the result into a plot and fills the diagnosis list; choosing another view in the box
 * runs the same path. The chart works on a raw pointer to data that the page owns, so it is
 * detached or given new data before the old data is freed. Next hands over to the model's Accept.
 */
#include "measure/ui/SpkrMeasureWizRes.h"

#include "shell/ErrorReport.h"
#include "shell/MessageSink.h"
#include "tesk/ChartWidget.h"
#include "tesk/DataCube.h"
#include "tesk/Plot.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr UINT kChartStylesOff = 0x200010;
constexpr UINT kChartStylesOn = 0x80000;

// The list's two marks, 12 by 12: a warning triangle and a tick.
QIcon Mark(int image)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Image 0 is the warning triangle; every other value draws the tick.
    if (image == 0) {
        QPainterPath triangle;
        triangle.moveTo(6, 0.5);
        triangle.lineTo(11.5, 11.5);
        triangle.lineTo(0.5, 11.5);
        triangle.closeSubpath();
        p.setPen(QPen(QColor(120, 80, 0), 1));
        p.setBrush(QColor(250, 200, 30));
        p.drawPath(triangle);
        p.setPen(QPen(Qt::black, 1.6));
        p.drawLine(QPointF(6, 4), QPointF(6, 8));
        p.drawPoint(QPointF(6, 10));
    } else {
        p.setPen(QPen(QColor(30, 140, 60), 2.2));
        QPainterPath tick;
        tick.moveTo(1.5, 6.5);
        tick.lineTo(4.5, 10);
        tick.lineTo(10.5, 2);
        p.drawPath(tick);
    }
    return QIcon(pixmap);
}

} // namespace

// Builds the usual model over the sheet and passes both on; the other constructor takes a
// ready-made model and needs only the sheet's model base.
CSpkrMeasureWizRes::CSpkrMeasureWizRes(CSpkrMeasureWiz& sheet, QWidget* parent)
    : CSpkrMeasureWizRes(sheet, std::make_unique<CSpkrMeasureWizResModel>(sheet), parent)
{
}

CSpkrMeasureWizRes::CSpkrMeasureWizRes(CSpkrMeasureWizModel& sheet,
                                       std::unique_ptr<CSpkrMeasureWizResModel> model,
                                       QWidget* parent)
    : CSpkrMeasurePage(parent), m_sheet(sheet), m_model(std::move(model))
{
    setTitle("Measurement Results");
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(kResultsText, this);
    text->setWordWrap(true);
    layout->addWidget(text);
    m_pList = new QTreeWidget(this);
    m_pList->setRootIsDecorated(false);
    m_pList->setHeaderLabels({kResultColumn, kActionColumn});
    m_pList->setIconSize(QSize(12, 12));
    m_pList->setSelectionMode(QAbstractItemView::NoSelection);
    m_pList->setMaximumHeight(96);
    layout->addWidget(m_pList);
    auto* group = new QGroupBox("Speaker &Response", this);
    auto* inner = new QVBoxLayout(group);
    m_pViews = new QComboBox(group);
    m_pViews->addItems({"Frequency Response", "Phase Response", "Impulse Response", "Group Delay"});
    m_pViews->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    inner->addWidget(m_pViews, 0, Qt::AlignLeft);
    m_chart.SetMapping(CHM_LOGX);
    m_chart.ModifyChartStyle(kChartStylesOff, FALSE);
    m_chart.ModifyChartStyle(kChartStylesOn, TRUE);
    m_pChartWidget = new ChartWidget(&m_chart, group);
    m_pChartWidget->setMinimumHeight(220);
    inner->addWidget(m_pChartWidget, 1);
    layout->addWidget(group, 1);
    // Connected after addItems, since filling an empty box selects its first entry and would
    // otherwise start a computation during construction.
    connect(m_pViews, &QComboBox::currentIndexChanged, this,
            [this](int view) { ShowResults(view, false); });
}

CSpkrMeasureWizRes::~CSpkrMeasureWizRes()
{
    // The chart's window goes before the chart it shows.
    delete m_pChartWidget;
    // Clears the chart's raw pointer while m_pChartData is still alive, so the order in which the
    // members are destroyed does not matter.
    m_chart.SetData(nullptr);
}

void CSpkrMeasureWizRes::OnSetActive()
{
    CSpkrMeasurePage::OnSetActive();
    // Forced, so that results measured again since the last visit are recomputed; m_nView still
    // holds the view last shown successfully.
    ShowResults(m_nView, true);
    if (QWizard* sheet = wizard()) {
        sheet->setButtonText(QWizard::NextButton, kAcceptText);
        sheet->setButtonText(QWizard::BackButton, kRetryText);
    }
    FillDiagnosis();
}

void CSpkrMeasureWizRes::OnKillActive()
{
    // The chart has to let go of the data before reset frees it.
    m_chart.SetData(nullptr);
    m_pChartData.reset();
    CSpkrMeasurePage::OnKillActive();
}

void CSpkrMeasureWizRes::FillDiagnosis()
{
    // The list is rebuilt on each activation, so lines from an earlier run do not pile up.
    m_pList->clear();
    for (const DiagnosisLine& line : m_model->Diagnose()) {
        auto* item = new QTreeWidgetItem(m_pList);
        item->setText(0, QString::fromStdString(line.text));
        item->setIcon(0, Mark(line.image));
        item->setText(1, QString::fromStdString(line.action));
    }
    m_pList->resizeColumnToContents(0);
    m_pList->resizeColumnToContents(1);
}

bool CSpkrMeasureWizRes::ShowResults(int view, bool force)
{
    // A repeated request is skipped only while data is held; after a failure or after leaving the
    // page, the same view is computed again.
    if (view == m_nView && !force && m_pChartData)
        return true;
    // The catch below swallows every exception, so the matching restoreOverrideCursor at the end
    // is reached on both paths.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool ok = true;
    try {
        const ResultsView shown = m_model->Compute(view);
        auto data = std::make_unique<CChartData>();
        const int rows = shown.y.rows();
        // Each matrix column becomes one curve. Columns count from 1, and with fewer than two rows
        // no plot is made, as there would be no range to draw over.
        for (int column = 1; column <= shown.y.cols() && rows > 1; ++column) {
            auto* cube = new CFloatDataCube;
            cube->m_nSize[0] = rows;
            cube->m_nSize[1] = 1;
            cube->m_nSize[2] = 1;
            cube->m_array.SetSize(rows);
            // The matrix counts rows from 1 and the cube from 0, hence the row + 1.
            for (int row = 0; row < rows; ++row)
                cube->m_array[row] = static_cast<float>(shown.y.value(row + 1, column));
            // The range ends at the last sample, not one step past it: x0 = 20, xStep = 5 and 100
            // rows give 20 to 515.
            cube->SetRange(0, static_cast<float>(shown.x0),
                           static_cast<float>(shown.x0 + shown.xStep * (rows - 1)));
            static const char* const kDrivers[] = {"Woofer", "Tweeter", "Midrange"};
            const auto named = static_cast<std::size_t>(column - 1);
            // The model's own name comes first, then "Response" for a lone curve, then a driver
            // name by position. With one name and two columns, column 2 has named = 1, which is
            // out of range, so it becomes kDrivers[1], "Tweeter"; a fourth unnamed column wraps
            // round to "Woofer".
            auto* plot = new CPlot(named < shown.names.size() ? shown.names[named].c_str()
                                   : shown.y.cols() == 1      ? "Response"
                                                              : kDrivers[(column - 1) % 3]);
            plot->Attach(cube, 0, 0);
            data->AddPlot(plot);
        }
        // The chart is switched to the new data first, because the move assignment on the next
        // line frees the data it was showing.
        m_chart.SetData(data.get());
        m_pChartData = std::move(data);
        m_chart.SetTitle(shown.title.c_str());
        m_chart.SetXTitle(shown.xTitle.c_str());
        m_chart.SetYTitle(shown.yTitle.c_str(), CChartCtrl::YAXIS_Y1);
        m_chart.SetMapping(shown.mapping ? CHM_LOGX : 0);
        m_nView = view;
        if (m_pViews->currentIndex() != view) {
            // Without the blocker, setting the index would call ShowResults again from inside
            // itself.
            const QSignalBlocker quiet(m_pViews);
            m_pViews->setCurrentIndex(view);
        }
        m_pChartWidget->update();
    } catch (...) {
        // On failure the chart is emptied before its data goes. m_nView keeps the last good view,
        // and the missing data makes the next request compute afresh.
        m_chart.SetData(nullptr);
        m_pChartData.reset();
        m_sheet.Host().Message(IDS_MEASURE_ERROR_RESULTS, kMeasureErrorResults, MB_OK);
        ok = false;
    }
    QApplication::restoreOverrideCursor();
    return ok;
}

bool CSpkrMeasureWizRes::validatePage()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The wizard moves on only if Accept returns true; otherwise the page stays open.
    const bool stored = m_model->Accept();
    QApplication::restoreOverrideCursor();
    return stored;
}
