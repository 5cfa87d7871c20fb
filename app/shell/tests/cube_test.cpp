/*
 * Checks the views a cube calculates from impulse responses against direct sums written out here,
 * which serve as an independent reference. A cube gets its samples from SetSource, turns them into
 * views in CalculateViews, and is read between AccessData and UnaccessData, where the face selects
 * view and series. Later tests cover the summed extra series, the correction case with
 * measurements, and, for CMklCube, dimension order, data pointer and reference count.
 */
#include "shell/MklCube.h"
#include "shell/PelmCube.h"

#include "common/InstancePtr.h"
#include "common/SorvanException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <numbers>
#include <thread>
#include <vector>

namespace {

constexpr double kFs = 48000;
constexpr int kNfft = 4096;

// Two series of 1000 samples: a decaying exponential, and a pair of impulses that nearly cancel
// at high frequencies.
std::vector<double> Source()
{
    std::vector<double> x(2000, 0.0);
    for (int n = 0; n < 1000; ++n)
        x[static_cast<std::size_t>(n)] = std::pow(0.9, n);
    x[1000 + 10] = 1;
    // At the highest frequency the two neighbours have opposite signs and leave 1 - 0.98 = 0.02,
    // about -34 dB, while at the lowest they add to 1.98. The exponential stays above 0.5
    // throughout, so only this series gets masked rows.
    x[1000 + 11] = 0.98;
    return x;
}

std::complex<double> Dft(const double* x, int length, double w)
{
    std::complex<double> sum = 0;
    for (int n = 0; n < length; ++n)
        sum += x[n] * std::polar(1.0, -w * n);
    return sum;
}

// The delay in samples is the real part of the transform of n x[n] divided by the transform of
// x[n], which must not be 0. For the impulse pair at w = 0 that is (10 + 10.78) / 1.98, about
// 10.5.
double GroupDelay(const double* x, int length, double w)
{
    std::complex<double> num = 0, den = 0;
    for (int n = 0; n < length; ++n) {
        num += n * x[n] * std::polar(1.0, -w * n);
        den += x[n] * std::polar(1.0, -w * n);
    }
    return (num / den).real();
}

// Value of view v, series s, row r through the cube interface.
double At(CPelmCube& cube, int view, int series, int row)
{
    return cube.GetAt(row, 0, cube.ViewColumn(view, series));
}

TEST(PelmCube, ViewsOfAThousandSampleImpulse)
{
    TInstancePtr<CPelmCube> cube(new CPelmCube);
    const std::vector<double> x = Source();
    cube->SetSource(CMklArray(1000, 2, x.data(), nullptr), kFs);
    cube->CalculateViews(1.0);
    ASSERT_EQ(cube->GetSeriesCount(), 2);
    cube->AccessData();
    ASSERT_EQ(cube->GetDimSize(CDataCube::DIM_ROWS), kNfft);
    ASSERT_EQ(cube->GetDimSize(CDataCube::DIM_COLUMNS), 1);
    ASSERT_EQ(cube->GetDimSize(CDataCube::DIM_FACES), 12);
    const double pi = std::numbers::pi;
    double peak = -1e9;
    // The mask is measured from the peak over both series, here the exponential's 20 dB or so, so
    // the weaker series is judged by the louder one.
    for (int s = 0; s < 2; ++s)
        for (int r = 0; r < kNfft; ++r)
            peak = std::max(peak, At(*cube, 2, s, r));
    int masked = 0;
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        const double* xs = x.data() + 1000 * s;
        EXPECT_NEAR(At(*cube, 0, s, 10), xs[10], 1e-6);
        EXPECT_EQ(At(*cube, 0, s, 3000), 0) << "padded";
        EXPECT_NEAR(
            At(*cube, 1, s, 11),
            [&] {
                double c = 0;
                for (int n = 0; n <= 11; ++n)
                    c += xs[n];
                return c;
            }(),
            1e-5);
        for (int r : {0, 1, 100, 1000, 2047, 3000, 4000, 4095}) {
            SCOPED_TRACE(r);
            // Row r of the magnitude is bin r + 1 of the 2 nfft-point transform.
            const std::complex<double> H = Dft(xs, 1000, pi * (r + 1) / kNfft);
            const double dB = 20 * std::log10(std::abs(H));
            EXPECT_NEAR(At(*cube, 2, s, r), dB, 1e-3);
            // Row r of the group delay is at pi r / nfft.
            const double delay = GroupDelay(xs, 1000, pi * r / kNfft) * 1000 / kFs;
            if (At(*cube, 2, s, r) < peak - 30) {
                EXPECT_EQ(At(*cube, 4, s, r), 0) << "below the -30 dB mask";
                ++masked;
            } else {
                EXPECT_NEAR(At(*cube, 4, s, r), delay, 1e-4);
            }
            EXPECT_EQ(At(*cube, 5, s, r), At(*cube, 0, s, r)) << "no summed column";
        }
        // The phase is continuous: neighbouring rows differ by less than 180 degrees.
        for (int r = 1; r < kNfft; ++r)
            ASSERT_LT(std::fabs(At(*cube, 3, s, r) - At(*cube, 3, s, r - 1)), 180) << r;
    }
    EXPECT_GT(masked, 0) << "the impulse pair dips more than 30 dB below the peak";
    cube->UnaccessData();

    const double before0 = [&] {
        // The data stays accessed after this lambda returns; the two reads that follow rely on it,
        // and the UnaccessData after them ends it.
        cube->AccessData();
        const double v = At(*cube, 2, 0, 50);
        return v;
    }();
    const double before1 = At(*cube, 2, 1, 50);
    const double impulse1 = At(*cube, 0, 1, 10);
    cube->UnaccessData();
    TInstancePtr<CPelmCube> copy(new CPelmCube);
    copy->Copy(*cube);
    cube->ApplyGain(3, 2.0); // series 3 mod 2 = 1
    cube->AccessData();
    // A factor of 2 is 20 log10(2) = 6.0206 dB.
    EXPECT_NEAR(At(*cube, 2, 1, 50) - before1, 6.0206, 1e-4);
    EXPECT_EQ(At(*cube, 2, 0, 50), before0) << "the other series stays";
    EXPECT_NEAR(At(*cube, 0, 1, 10), 2 * impulse1, 1e-6);
    cube->UnaccessData();
    copy->AccessData();
    EXPECT_EQ(At(*copy, 2, 1, 50), before1) << "the copy shares the views copy-on-write";
    copy->UnaccessData();
}

TEST(PelmCube, SummedColumnRatesAndLengths)
{
    TInstancePtr<CPelmCube> cube(new CPelmCube);
    std::vector<double> x(3 * 5000, 0.0);
    // Each series has one impulse, 1, 2 and 3 at samples 0, 1 and 2, so the sum in the fourth
    // series reads 1, 2, 3 in its first rows.
    x[0] = 1;
    x[5000 + 1] = 2;
    x[10000 + 2] = 3;
    cube->SetSource(CMklArray(5000, 3, x.data(), nullptr), 44100.7f, CMklArray(), TRUE);
    EXPECT_FLOAT_EQ(cube->GetSampleRate(), 44100.7f);
    cube->CalculateViews(1.0);
    ASSERT_EQ(cube->GetSeriesCount(), 4);
    cube->AccessData();
    // 5000 samples take the next power of two, while 1000 samples took 4096 rows.
    EXPECT_EQ(cube->GetDimSize(CDataCube::DIM_ROWS), 8192);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(At(*cube, 0, 3, r), r + 1) << "view 0 shows the sum";
        EXPECT_EQ(At(*cube, 5, 3, r), 0) << "view 5 zeroes it";
        EXPECT_EQ(At(*cube, 5, r, r), r + 1);
    }
    cube->UnaccessData();

    TInstancePtr<CPelmCube> one(new CPelmCube);
    one->SetSource(CMklArray(1000, 1, x.data(), nullptr), 22050, CMklArray(), TRUE);
    EXPECT_EQ(one->GetSampleRate(), 48000) << "22050 is no device rate";
    one->CalculateViews(2.0);
    EXPECT_EQ(one->GetSeriesCount(), 1) << "one series gets no summed column";
    one->AccessData();
    EXPECT_EQ(At(*one, 0, 0, 0), 0.5) << "divided by the divisor";
    one->UnaccessData();
}

TEST(PelmCube, ACorrectionsSumFiltersEachDriverWithItsOwnMeasurement)
{
    // Driver j's filter is (j + 1) at sample 0; its measurement an impulse at 10 (j + 1).
    const int rows = 1000, drivers = 3;
    std::vector<double> filters(drivers * rows, 0.0), measured(drivers * rows, 0.0);
    for (int j = 0; j < drivers; ++j) {
        filters[static_cast<std::size_t>(j * rows)] = j + 1;
        measured[static_cast<std::size_t>(j * rows + 10 * (j + 1))] = 1;
    }
    TInstancePtr<CPelmCube> cube(new CPelmCube);
    cube->SetSource(CMklArray(rows, drivers, filters.data(), nullptr), 48000,
                    CMklArray(rows, drivers, measured.data(), nullptr), TRUE);
    cube->CalculateViews(1.0);
    ASSERT_EQ(cube->GetSeriesCount(), drivers + 1);
    cube->AccessData();
    // Each filter scales its own measurement, giving 1, 2 and 3 at samples 10, 20 and 30. Adding
    // the filters alone would put 1 + 2 + 3 = 6 at sample 0, which has to be 0.
    for (int j = 0; j < drivers; ++j)
        EXPECT_NEAR(At(*cube, 0, drivers, 10 * (j + 1)), j + 1, 1e-9) << j;
    EXPECT_NEAR(At(*cube, 0, drivers, 0), 0, 1e-9);
    cube->UnaccessData();
}

TEST(MklCube, DimensionOrderAndReferenceCount)
{
    TInstancePtr<CMklCube> cube(new CMklCube);
    // An order must use 0, 1 and 2 once each; a repeated or larger number is refused.
    EXPECT_FALSE(cube->SetDimOrder(0, 0, 1));
    EXPECT_FALSE(cube->SetDimOrder(0, 1, 3));
    EXPECT_TRUE(cube->SetDimOrder(2, 0, 1));
    EXPECT_EQ(cube->GetDimSize(CDataCube::DIM_ROWS), 0) << "empty";
    const double v[] = {1, 2, 3, 4, 5, 6};
    cube->SetMklArray(CMklArray(2, 3, v, nullptr));
    // With the order (2, 0, 1) rows run over dimension 2, columns over dimension 0 and faces over
    // dimension 1, so the 2 x 3 x 1 array reads as 1, 2 and 3.
    EXPECT_EQ(cube->GetDimSize(CDataCube::DIM_ROWS), 1);
    EXPECT_EQ(cube->GetDimSize(CDataCube::DIM_COLUMNS), 2);
    EXPECT_EQ(cube->GetDimSize(CDataCube::DIM_FACES), 3);
    ASSERT_TRUE(cube->SetDimOrder(0, 1, 2));
    cube->AccessData();
    // The values are stored column by column: row 1 of column 2 is element 1 + 2 * 2 = 5, the
    // value 6.
    EXPECT_EQ(cube->GetAt(1, 2, 0), 6);
    void* data = nullptr;
    EXPECT_TRUE(cube->GetData(&data));
    EXPECT_NE(data, nullptr);
    cube->UnaccessData();
    // The pointer is handed out only while the data is accessed; afterwards it comes back null.
    cube->GetData(&data);
    EXPECT_EQ(data, nullptr);

    CMklCube* raw = new CMklCube;
    // A new cube has count 0, so a Release before the first AddRef has nothing to give back and
    // throws.
    EXPECT_THROW(raw->Release(), CSorvanException) << "Release at 0";
    raw->AddRef();
    // The last Release waits for the array's data lock like every other count change.
    raw->GetMklArray().LockData();
    std::atomic<bool> released{false};
    std::thread releaser([&] {
        raw->Release();
        released = true;
    });
    // This gives the thread time to reach the lock. A slow start cannot fail the test, since
    // released is then still false.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(released);
    // From here the releaser can finish the last Release, so raw must not be used again.
    raw->GetMklArray().UnlockData();
    releaser.join();
    EXPECT_TRUE(released);
}

} // namespace
