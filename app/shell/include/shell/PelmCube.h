#pragma once

// A data-model object's impulse responses as the six views the charts show, side by side in one
// array: impulse (padded), step, magnitude (dB), unwrapped phase (degrees), group delay (ms) and
// the impulse without the summed column. Cube dimension 0 is the sample, dimension 2 the column.
//
// Lock order: the data model's lock (its change events reach the designs and their cubes under
// it), then a design's process lock, then a cube's array lock (LockData, also taken by AddRef
// and Release). Nothing of the data model is read while a cube's array lock is held.
#include "com/Dispatch.h"
#include "com/Unknown.h"
#include "common/InstancePtr.h"
#include "shell/MklCube.h"

inline constexpr int kPelmCubeViews = 6;

class CPelmCube : public CMklCube
{
public:
    CPelmCube();
    ~CPelmCube() override;

    // Reads the item's Data (selector 0) or Data2 (selector 1) as doubles and computes the
    // views. An item without data leaves the views as they were. Errors are reported.
    void Load(IDispatch* item, float sampleRate, double divisor, BOOL withMeasurement,
              int selector);
    void Reload(BOOL withMeasurement);
    void CalculateViews(double divisor);
    // Views computed elsewhere (columns = 6 x series).
    void SetArrays(const CMklArray& views, float sampleRate);
    void Copy(const CPelmCube& other);
    // Views 0 and 1 of the series times the gain, view 2 plus 20 log10(gain).
    void ApplyGain(int series, double gain);
    CMklArray GetArray() const { return m_source; }
    // The source and measurement data directly, as Load leaves them.
    void SetSource(const CMklArray& source, float sampleRate,
                   const CMklArray& measurement = CMklArray(), BOOL withMeasurement = FALSE);

    // Copies the six views of one series from another cube (its series taken modulo each cube's
    // own count); FALSE, and nothing changes, when either is empty or their rows differ.
    BOOL CopySeries(const CPelmCube& from, int series);

    // Attaches a plot to the column of one view of one series, with that column's x range in
    // milliseconds (types 0, 1, 5) or hertz (2, 3, 4, and 133 for view 5 over frequency). Any
    // other type puts the plot back on its previous cube at column 0. A template so that this
    // library needs no chart: any plot with the chart's Attach and Detach serves.
    template <class Plot> void AttachToPlot(Plot* plot, int viewType, int series)
    {
        m_array.LockData();
        try {
            TInstancePtr<CDataCube> previous = plot->Detach();
            const int face = AttachFace(viewType, series);
            // A plot reads its y values from cube column 0 of a face; a face is a views column.
            if (face >= 0)
                plot->Attach(this, 0, face);
            else
                plot->Attach(previous.get(), 0, 0);
        } catch (...) {
            m_array.UnlockData();
            throw;
        }
        m_array.UnlockData();
    }
    // The views column a plot of the view type shows for the series, its range set; -1 for an
    // unknown type. The caller holds the data lock.
    int AttachFace(int viewType, int series);

    int GetSeriesCount() const { return m_nSeries; }
    // The data-model object the cube was loaded from (no new reference); null before a load.
    IDispatch* GetItem() const { return m_pItem.Get(); }
    // The level of the measurement at 0 dB scale, as the speaker design's levels find it; the
    // legend shows it as the sensitivity. 0 while unknown.
    double GetSplScale() const { return m_dSplScale; }
    void SetSplScale(double scale) { m_dSplScale = scale; }
    float GetSampleRate() const { return m_fSampleRate; }
    // Column of a view of a series in the views array (0-based).
    int ViewColumn(int view, int series) const { return view * m_nSeries + series; }

private:
    static float ValidRate(float rate);

    com::ComPtr<IDispatch> m_pItem;
    CMklArray m_source;
    CMklArray m_measurement;
    int m_nSeries = 0;
    float m_fSampleRate = 48000;
    float m_fViewRate = 48000;
    BOOL m_bWithMeasurement = FALSE;
    double m_dSplScale = 0;
};
