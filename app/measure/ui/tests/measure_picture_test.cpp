// The picture of a woofer measured with the program's default sweep through the simulated
// device, drawn by the chart beside the model's true response: the impulse response on the
// left, the magnitude on the right. Saved as screenshots/measure-default-sweep.png.
#include "chart_test_support.h"
#include "measure/MeasureAnalysis.h"

#include "devsim/SpeakerRoom.h"
#include "shell/TestSignals.h"
#include "tesk/ChartCtrl.h"
#include "tesk/ChartData.h"
#include "tesk/DataCube.h"
#include "tesk/Plot.h"
#include "tesk/QtChartPaintTarget.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>

#include <rindle/Rindle.h>

#include <numrt/Numrt.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <numbers>
#include <vector>

namespace {

CPlot* Plot(const char* title, const std::vector<float>& x, const std::vector<float>& y,
            COLORREF color, int width)
{
    auto* plot = new CPlot(title);
    plot->Attach(MakeXYCube(x, y), 0, 0);
    plot->SetPenStyle(color, PS_SOLID, width, width);
    return plot;
}

// Magnitude in dB of a response at log-spaced frequencies from 20 Hz to 20 kHz.
std::vector<float> MagnitudeDb(const std::vector<double>& h, int sampleRate,
                               const std::vector<float>& hz)
{
    std::vector<float> db;
    for (const float f : hz) {
        std::complex<double> sum = 0.0;
        const double w = 2 * std::numbers::pi * f / sampleRate;
        for (std::size_t t = 0; t < h.size(); ++t)
            sum += h[t] * std::polar(1.0, -w * static_cast<double>(t));
        db.push_back(static_cast<float>(20 * std::log10(std::max(std::abs(sum), 1e-12))));
    }
    return db;
}

constexpr COLORREF kMeasured = RGB(0, 90, 200);
constexpr COLORREF kModel = RGB(220, 60, 0);

QImage Draw(CChartCtrl& chart, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(Qt::white);
    QPainter painter(&image);
    QtChartPaintTarget target(&image, &painter, false);
    chart.SetPrintInfo(CRect(0, 0, width, height));
    chart.OnDraw(&target);
    painter.end();
    return image;
}

// Pixels of about the curve's colour: antialiased curves blend their edges with the page.
int Count(const QImage& image, COLORREF c)
{
    constexpr int kNear = 48;
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor got = image.pixelColor(x, y);
            n += std::abs(got.red() - GetRValue(c)) <= kNear &&
                 std::abs(got.green() - GetGValue(c)) <= kNear &&
                 std::abs(got.blue() - GetBValue(c)) <= kNear;
        }
    return n;
}

TEST(MeasurePicture, TheDefaultSweepsWooferBesideTheModel)
{
    TestApp();
    RindleInitialize();
    // On the simulated device (96 kHz measurement, a stereo 3-way) the default choice is the
    // last listed signal: "1.4s Sweep (96k)".
    constexpr int kSweep = 1930, kRate = 96000, kWoofer = 0;
    int count = 0;
    const float* samples = LoadTestSignal(kSweep, &count);
    ASSERT_NE(samples, nullptr);
    const std::vector<float> signal(samples, samples + count);
    const SpeakerRoom room = SpeakerRoom::ThreeWayStereo();
    const std::vector<float> y = room.Record(signal, 1u << kWoofer, false, count, kRate);
    MeasureAnalysisInput in;
    in.signal = signal.data();
    in.signalLength = count;
    in.recording = numrt::column(std::vector<double>(y.begin(), y.end()));
    in.recordedLength = count;
    in.sampleRate = kRate;
    in.ioConfig = 1 | 4;
    const MeasureAnalysisResult out = AnalyseMeasurement(in);
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_GE(out.snr, 19.5f);
    const std::vector<double> model = room.Response(kWoofer, count, kRate);

    // The first 20 ms of both impulse responses (relative to the model's peak), and their
    // magnitudes.
    const int shown = kRate / 50;
    double peak = 0;
    for (int t = 0; t < shown; ++t)
        peak = std::max(peak, std::fabs(model[static_cast<std::size_t>(t)]));
    std::vector<float> ms, measured, truth;
    std::vector<double> measuredAll(static_cast<std::size_t>(out.response.rows()));
    for (std::size_t t = 0; t < measuredAll.size(); ++t)
        measuredAll[t] = out.response.value(static_cast<int>(t) + 1);
    for (int t = 0; t < shown; ++t) {
        ms.push_back(static_cast<float>(t * 1000.0 / kRate));
        measured.push_back(static_cast<float>(measuredAll[static_cast<std::size_t>(t)] / peak));
        truth.push_back(static_cast<float>(model[static_cast<std::size_t>(t)] / peak));
    }
    std::vector<float> hz;
    for (int i = 0; i <= 200; ++i)
        hz.push_back(static_cast<float>(20.0 * std::pow(1000.0, i / 200.0)));
    const std::vector<double> modelCut(model.begin(), model.begin() + out.response.rows());

    CChartData impulseData, magnitudeData;
    impulseData.AddPlot(Plot("Model", ms, truth, kModel, 3));
    impulseData.AddPlot(Plot("Measured", ms, measured, kMeasured, 1));
    magnitudeData.AddPlot(Plot("Model", hz, MagnitudeDb(modelCut, kRate, hz), kModel, 3));
    magnitudeData.AddPlot(Plot("Measured", hz, MagnitudeDb(measuredAll, kRate, hz), kMeasured, 1));

    CChartCtrl impulse, magnitude;
    // The plots keep their own colours.
    impulse.ModifyChartStyle(CHS_AUTOCOLOR, FALSE);
    magnitude.ModifyChartStyle(CHS_AUTOCOLOR, FALSE);
    impulse.ModifyChartStyle(CHS_LEGEND | CHS_Y1TITLEHORZ, TRUE);
    impulse.SetTitle("Woofer impulse response, 1.4s Sweep (96k)");
    impulse.SetXTitle("Time (ms)");
    impulse.SetYTitle("re peak", CChartCtrl::YAXIS_Y1);
    impulse.SetData(&impulseData);
    magnitude.ModifyChartStyle(CHS_LEGEND | CHS_Y1TITLEHORZ, TRUE);
    magnitude.SetMapping(CHM_LOGX);
    magnitude.SetTitle("Woofer magnitude");
    magnitude.SetXTitle("Frequency (Hz)");
    magnitude.SetYTitle("dB", CChartCtrl::YAXIS_Y1);
    magnitude.SetData(&magnitudeData);

    const int width = 560, height = 400;
    const QImage left = Draw(impulse, width, height), right = Draw(magnitude, width, height);
    // Both curves are drawn in both charts.
    for (const QImage* image : {&left, &right}) {
        EXPECT_GT(Count(*image, kMeasured), 100);
        EXPECT_GT(Count(*image, kModel), 100);
    }
    QImage picture(2 * width, height, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.drawImage(0, 0, left);
    painter.drawImage(width, 0, right);
    painter.end();
    const std::filesystem::path folder =
        std::filesystem::path(SORVAN_BIN_DIR) / ".." / "screenshots";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(
        picture.save(QString::fromStdString((folder / "measure-default-sweep.png").string())));
    impulse.SetData(nullptr);
    magnitude.SetData(nullptr);
    // The library runs on: the shell's calls that later tests use start it once a process.
}

} // namespace
