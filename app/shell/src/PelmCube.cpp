/*
 * Computes six views of each data column: the samples, their running sum, the magnitude in dB, the
 * unwrapped phase in degrees, the group delay in milliseconds and a second copy of the samples.
 * They sit side by side in one array, each column a face of the cube, with view v of series s in
 * column v * m_nSeries + s. Load reads an item and has CalculateViews build the array, ApplyGain
 * and CopySeries alter single series in place, and AttachFace picks a face and sets its axis
 * range. Changes to the array are made under its data lock.
 */
#include "shell/PelmCube.h"

#include "shell/SafeArrayType.h"

#include "arraymath/MklFunctions.h"
#include "pelmo/BaseInterfaces.h"
#include "pelmo/TypeLibEnums.h"
#include "pelmo/classes/CorrectionInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"
#include "shell/ErrorReport.h"
#include "shell/MatrixConvert.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

using Column = std::vector<double>;

// Column-major copy of an array's doubles.
std::vector<Column> ColumnsOf(CMklArray a)
{
    std::vector<Column> columns;
    // An empty array gives no columns, so calling front() on the result is valid only for a
    // non-empty one.
    if (a.IsEmpty())
        return columns;
    const int rows = a.Size(1), cols = a.Size(2);
    double* data = nullptr;
    a.AccessData(&data);
    for (int j = 0; j < cols; ++j)
        columns.emplace_back(data + static_cast<std::ptrdiff_t>(j) * rows,
                             data + static_cast<std::ptrdiff_t>(j + 1) * rows);
    a.UnaccessData();
    return columns;
}

CMklArray ColumnArray(const Column& c)
{
    return CMklArray(static_cast<int>(c.size()), 1, c.data(), nullptr);
}

// A single row becomes a column.
CMklArray AsColumns(const CMklArray& a)
{
    // 1 x 4096 becomes 4096 x 1, while a single value stays as it is.
    return a.Size(1) == 1 && a.Size(2) > 1 ? a.Transpose() : a;
}

// Unlocks the array's data lock on every way out.
class DataLock
{
public:
    explicit DataLock(const CMklArray& a) : m_array(a) { a.LockData(); }
    ~DataLock() { m_array.UnlockData(); }
    DataLock(const DataLock&) = delete;
    DataLock& operator=(const DataLock&) = delete;

private:
    const CMklArray& m_array;
};

// Reads a VARIANT property of the item by dispatch id.
com::ComVariant ReadData(IDispatch* item, DISPID id)
{
    com::ComVariant value;
    ThrowIfFailed(com::GetPropertyByDispid(item, id, &value));
    return value;
}

} // namespace

CPelmCube::CPelmCube()
{
    // Cube rows are array rows, cube columns use the dimension the array lacks, and each array
    // column becomes a face.
    SetDimOrder(0, 2, 1);
}

CPelmCube::~CPelmCube()
{
    // Done here as well as in the base destructor, where virtual calls would no longer reach this
    // class.
    EndAllAccess();
}

float CPelmCube::ValidRate(float rate)
{
    // Only the whole part is compared, but the rate is returned unrounded: 44100.5 passes as
    // 44100.5. A rate outside the list, such as 22050, becomes 48000.
    const double whole = std::trunc(static_cast<double>(rate));
    for (const double allowed : {44100.0, 48000.0, 88200.0, 96000.0, 192000.0})
        if (whole == allowed)
            return rate;
    return 48000;
}

void CPelmCube::SetSource(const CMklArray& source, float sampleRate, const CMklArray& measurement,
                          BOOL withMeasurement)
{
    DataLock lock(m_array);
    m_fSampleRate = m_fViewRate = ValidRate(sampleRate);
    m_source = AsColumns(source);
    m_measurement = AsColumns(measurement);
    m_bWithMeasurement = withMeasurement;
    // Only the inputs are stored. The views in m_array still belong to the earlier source until
    // CalculateViews runs.
    m_nSeries = m_source.IsEmpty() ? 0 : m_source.Size(2);
}

void CPelmCube::Load(IDispatch* item, float sampleRate, double divisor, BOOL withMeasurement,
                     int selector)
{
    // The item is read before the cube's lock is taken: the data model's lock comes first (its
    // change events reach the cubes under it), never under a cube's lock.
    bool read = false;
    // Kept apart from read so that an item without data can be told from one that could not be
    // read.
    bool hasData = false;
    bool hasMeasured = false;
    CMklArray source, measured;
    try {
        // Caught by the handler below, so a null item ends in a message box and not in an
        // exception for the caller.
        if (!item)
            throw _com_error(E_POINTER);
        const auto collectable = com::QueryAs<_Collectable>(item);
        if (!collectable)
            throw _com_error(E_INVALIDARG);
        // The root's array type comes back on every way out, the empty one included.
        const CSafeArrayTypeScope doubles(collectable.Get(), VT_R8);
        com::ComVariant data;
        // Another selector reads nothing and is handled like an item without data.
        if (selector == 0)
            data = ReadData(item, PQ_DISPDATA);
        else if (selector == 1)
            data = ReadData(item, PQ_DISPDATA2);
        if (data.vt != VT_EMPTY) {
            SafeArrayToMkl(data, source);
            hasData = true;
            // An item that is no correction, or has no measurement, is not an error; hasMeasured
            // just stays false.
            const auto correction = com::QueryAs<ICorrection>(item);
            if (correction && withMeasurement) {
                com::ComPtr<IMeasurement> measurement;
                ThrowIfFailed(correction->get_Measurement(measurement.Put()));
                if (measurement) {
                    com::ComVariant values;
                    ThrowIfFailed(measurement->get_Data(&values));
                    if (values.vt != VT_EMPTY) {
                        SafeArrayToMkl(values, measured);
                        hasMeasured = true;
                    }
                }
            }
        }
        read = true;
    } catch (...) {
        ReportCurrentException();
    }

    DataLock lock(m_array);
    m_fSampleRate = m_fViewRate = ValidRate(sampleRate);
    if (item != m_pItem.Get())
        m_pItem = item;
    // After a failed read the old source and views stay; only the rate, the item and the dimension
    // order have been set.
    if (!read) {
        SetDimOrder(0, 2, 1);
        return;
    }
    try {
        if (!hasData) {
            m_source = CMklArray(0, 0, nullptr, nullptr);
        } else {
            m_source = AsColumns(source);
            m_nSeries = m_source.Size(2);
            m_bWithMeasurement = withMeasurement;
            m_measurement = CMklArray(0, 0, nullptr, nullptr);
            if (hasMeasured) {
                m_measurement = AsColumns(measured);
                // Counts the extra column for the summed response. CalculateViews sets the number
                // again from the columns it really builds.
                ++m_nSeries;
            }
            CalculateViews(divisor);
        }
    } catch (...) {
        ReportCurrentException();
        SetDimOrder(0, 2, 1);
    }
}

void CPelmCube::Reload(BOOL withMeasurement)
{
    // The divisor 1.0 means no scaling.
    Load(m_pItem.Get(), m_fSampleRate, 1.0, withMeasurement, 0);
}

void CPelmCube::CalculateViews(double divisor)
{
    const double pi = std::numbers::pi;
    m_fViewRate = m_fSampleRate;
    const double fs = m_fSampleRate;
    std::vector<Column> x = ColumnsOf(divisor != 1.0 ? mkl::rdivide(m_source, divisor) : m_source);
    // Without source data the views already in m_array are left alone.
    if (x.empty())
        return;
    const std::size_t rows = x.front().size();
    bool summed = false;
    if (m_bWithMeasurement && !m_measurement.IsEmpty()) {
        // Each driver's filter acts on that driver's measured response.
        const std::vector<Column> measured = ColumnsOf(m_measurement);
        Column sum(rows, 0.0);
        for (std::size_t j = 0; j < x.size(); ++j) {
            const Column& c = x[j];
            // When there are fewer measured columns than filters, the last one is reused: three
            // filters and two responses pair up as 0, 1, 1.
            const Column& driver = measured[std::min(j, measured.size() - 1)];
            const Column filtered =
                ColumnsOf(mkl::fftfilt(ColumnArray(c), ColumnArray(driver))).front();
            // The filtered result may differ in length from the source, so the loop stops at the
            // shorter of the two.
            for (std::size_t i = 0; i < rows && i < filtered.size(); ++i)
                sum[i] += filtered[i];
        }
        x.push_back(sum);
        summed = true;
    } else if (m_bWithMeasurement && x.size() > 1) {
        // Without measured data the plain sum of the columns is added. A single column gets none,
        // since its sum would only repeat it.
        Column sum(rows, 0.0);
        for (const Column& c : x)
            for (std::size_t i = 0; i < rows; ++i)
                sum[i] += c[i];
        x.push_back(sum);
        summed = true;
    }
    std::size_t nfft = 4096;
    // Doubles until the data fits: 4096 rows stay at 4096, 5000 rows give 8192. Shorter columns
    // are padded with zeros.
    while (nfft < rows)
        nfft *= 2;
    for (Column& c : x)
        c.resize(nfft, 0.0);

    const std::size_t n = x.size();
    std::vector<Column> views[kPelmCubeViews];
    views[0] = x;
    views[5] = x;
    // The sum keeps its place in view 5 as a column of zeros, because each view needs the same
    // number of columns for the face arithmetic to hold.
    if (summed)
        std::fill(views[5].back().begin(), views[5].back().end(), 0.0);
    // One peak for all series, so the group delay cut-off below is measured from the loudest of
    // them.
    double peak = -HUGE_VAL;
    for (std::size_t j = 0; j < n; ++j) {
        Column step(nfft);
        double running = 0;
        // Samples 1, -0.5, 0.25 give 1, 0.5, 0.75.
        for (std::size_t i = 0; i < nfft; ++i)
            step[i] = running += x[j][i];
        views[1].push_back(step);

        // A transform of twice nfft points puts nfft bins above zero frequency, up to half the
        // sample rate. Row i holds bin i + 1: at 48000 Hz with nfft = 4096 the first row is 5.86
        // Hz and the last is 24000 Hz. Leaving out bin 0 also keeps zero off a logarithmic axis.
        CMklArray H = mkl::fft(ColumnArray(x[j]), static_cast<int>(2 * nfft));
        // The data is read as complexd below, so the array has to be of complex type first.
        H.ChangeType(MklComplex);
        complexd* h = nullptr;
        H.AccessData(&h);
        Column magnitude(nfft), angle(2 * nfft);
        for (std::size_t k = 0; k < 2 * nfft; ++k)
            angle[k] = std::atan2(h[k].im, h[k].re);
        for (std::size_t i = 0; i < nfft; ++i)
            magnitude[i] = 20 * std::log10(std::hypot(h[i + 1].re, h[i + 1].im));
        H.UnaccessData();
        for (const double m : magnitude)
            peak = std::max(peak, m);
        views[2].push_back(magnitude);

        // Unwrapping starts at bin 0 so that the phase is continuous from there; that bin is then
        // dropped to line the rows up with the magnitude.
        const Column unwrapped = ColumnsOf(mkl::unwrap(ColumnArray(angle))).front();
        Column phase(unwrapped.begin() + 1,
                     unwrapped.begin() + 1 + static_cast<std::ptrdiff_t>(nfft));
        for (double& p : phase)
            p *= 180 / pi;
        views[3].push_back(phase);

        Column delay = ColumnsOf(mkl::grpdelay(nullptr, ColumnArray(x[j]), CMklArray(1.0),
                                               CMklArray(static_cast<double>(nfft))))
                           .front();
        delay.resize(nfft, 0.0);
        // Turns samples into milliseconds: 48 samples at 48000 Hz are 1 ms.
        for (double& d : delay)
            d *= 1000 / fs;
        views[4].push_back(delay);
    }
    // Group delay means nothing where the response is 30 dB below its peak.
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i < nfft; ++i)
            if (views[2][j][i] < peak - 30)
                views[4][j][i] = 0;

    const std::size_t cols = kPelmCubeViews * n;
    std::vector<double> all;
    all.reserve(cols * nfft);
    // The views form the outer loop, which sets the column order the other methods count on: with
    // three series, view 2 of series 1 is column 2 * 3 + 1 = 7.
    for (const auto& view : views)
        for (const Column& c : view)
            all.insert(all.end(), c.begin(), c.end());
    const CMklArray result(static_cast<int>(nfft), static_cast<int>(cols), all.data(), nullptr);
    // Load already holds this lock when it calls here, so the lock has to allow a second entry by
    // the same thread.
    DataLock lock(m_array);
    m_nSeries = static_cast<int>(cols / kPelmCubeViews);
    m_fSampleRate = m_fViewRate;
    m_array = result;
    SetDimOrder(0, 2, 1);
}

void CPelmCube::SetArrays(const CMklArray& views, float sampleRate)
{
    DataLock lock(m_array);
    // The columns are expected in the order CalculateViews writes; 18 of them make three series.
    m_nSeries = views.IsEmpty() ? 0 : views.Size(2) / kPelmCubeViews;
    m_fSampleRate = sampleRate;
    m_array = views;
    SetDimOrder(0, 2, 1);
}

void CPelmCube::Copy(const CPelmCube& other)
{
    DataLock lock(m_array);
    // Only the views, their series count and the rate are taken over. The item, source and
    // measurement stay this cube's own, so a later Reload works from those.
    m_nSeries = other.m_nSeries;
    m_fSampleRate = other.m_fSampleRate;
    m_array = other.m_array;
    SetDimOrder(0, 2, 1);
}

void CPelmCube::ApplyGain(int series, double gain)
{
    DataLock lock(m_array);
    // Written as a negated test so that NaN is refused along with zero and negative gains, for
    // which the logarithm below has no use.
    if (m_nSeries <= 0 || m_array.IsEmpty() || !(gain > 0))
        return;
    // Wraps in both directions: with three series, -1 becomes 2 and 4 becomes 1.
    series = ((series % m_nSeries) + m_nSeries) % m_nSeries;
    const int rows = m_array.Size(1);
    double* data = nullptr;
    m_array.AccessData(&data); // a private copy when the views are shared
    const auto column = [&](int view) {
        return data + static_cast<std::ptrdiff_t>(ViewColumn(view, series)) * rows;
    };
    // A gain of 2 scales the samples and their running sum by 2 and raises the magnitude by about
    // 6.02 dB. A positive gain does not change phase or group delay, and view 5 keeps its unscaled
    // samples.
    const double dB = 20 * std::log10(gain);
    for (int i = 0; i < rows; ++i) {
        column(0)[i] *= gain;
        column(1)[i] *= gain;
        column(2)[i] += dB;
    }
    m_array.UnaccessData();
}

BOOL CPelmCube::CopySeries(const CPelmCube& from, int series)
{
    if (&from == this)
        return TRUE;
    DataLock lock(m_array);
    CMklArray source;
    int fromSeries = 0;
    {
        // The other cube's lock is held only while its array and series count are taken together,
        // so that the two match.
        DataLock fromLock(from.m_array);
        source = from.m_array;
        fromSeries = from.m_nSeries;
    }
    // Each copied column has to have the same length on both sides; series counts may differ.
    if (m_nSeries <= 0 || fromSeries <= 0 || m_array.IsEmpty() || source.IsEmpty() ||
        m_array.Size(1) != source.Size(1))
        return FALSE;
    const int to = ((series % m_nSeries) + m_nSeries) % m_nSeries;
    const int at = ((series % fromSeries) + fromSeries) % fromSeries;
    const std::ptrdiff_t rows = m_array.Size(1);
    double* target = nullptr;
    double* values = nullptr;
    source.AccessData(&values);
    m_array.AccessData(&target); // a private copy when the views are shared
    // Each side uses its own series count. Copying series 2 from a cube of two series into one of
    // three gives at = 0 and to = 2, so for view 1 column 2 is copied to column 5.
    for (int view = 0; view < kPelmCubeViews; ++view)
        std::copy_n(values + (view * fromSeries + at) * rows, rows,
                    target + ViewColumn(view, to) * rows);
    m_array.UnaccessData();
    source.UnaccessData();
    return TRUE;
}

int CPelmCube::AttachFace(int viewType, int series)
{
    // The low seven bits select the view, so 133 shows the same columns as 5 but gets the
    // frequency range below. With three series, series 1 of either is face 5 * 3 + 1 = 16.
    const int face = (viewType & 0x7F) * m_nSeries + series;
    const float rows = static_cast<float>(GetDimSize(DIM_ROWS));
    switch (viewType) {
    case 0:
    case 1:
    case 5:
        // Time range in milliseconds: 4096 rows at 48000 Hz end at about 85.3.
        SetRange(face, 0, rows / m_fSampleRate * 1000);
        return face;
    case 2:
    case 3:
    case 4:
    case 133:
        // Frequency range from the first stored bin to half the sample rate, matching the rows
        // CalculateViews writes: 5.86 to 24000 Hz for 4096 rows at 48000 Hz.
        SetRange(face, m_fSampleRate / (2 * rows), m_fSampleRate / 2);
        return face;
    default:
        // An unknown view type sets no range, and the caller has to test for -1 before using the
        // face.
        return -1;
    }
}
