// The filter design stages of the configuration worker: crossovers, parametric-EQ points, the
// combined filters, their fitting to the device's lengths, the 44.1 kHz copies and the
// per-profile filter matrices.
#include "device/BoxCfgProcess.h"

#include "device/ParaEqPoint.h"
#include "shell/BoxMode.h"
#include "shell/DebugDump.h"

#include "pelmo/TypeLibEnums.h"

#include <numrt/Error.h>
#include <numrt/Ops.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

using numrt::Array;

// Text beyond 511 characters is cut off, because vsnprintf keeps one byte of the buffer for the
// terminator.
std::string Format(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

Array Column(const std::vector<double>& values) { return numrt::column(values); }

// Takes the longer dimension, so a row and a column of 200 samples both give 200. It is a sample
// count only for vectors.
int Length(const Array& x) { return x.isEmpty() ? 0 : std::max(x.rows(), x.cols()); }

} // namespace

// Layers count from 1: layer 1 holds the filters at the working rate, layer 2 the copies made by
// SResample. With six outputs, profile 1, output 2, layer 2 is element (6 + 2) * 2 + 1 = 17. The
// bounds check covers the whole sum, so an output that is too large can land in the next profile
// instead of throwing.
numrt::Array& CBoxCfgProcess::Filter(int profile, int output, int layer)
{
    return m_filters.at(static_cast<std::size_t>((profile * kOutputs + output) * 2 + (layer - 1)));
}

const numrt::Array& CBoxCfgProcess::GetFilter(int profile, int output, int layer) const
{
    // The index sum must stay the same as in Filter, or readers and writers would use different
    // elements.
    return m_filters.at(static_cast<std::size_t>((profile * kOutputs + output) * 2 + (layer - 1)));
}

const numrt::Array& CBoxCfgProcess::GetCrossoverFilter(int profile, int output) const
{
    return GetProfile(profile).outputs.at(static_cast<std::size_t>(output)).crossover;
}

const numrt::Array& CBoxCfgProcess::GetFinalFilters(int profile) const
{
    return GetProfile(profile).finalFilters;
}

// Packs the filters into a cell indexed by profile, output and layer, all from 1, for the debug
// files. Each filter is first wrapped in a 1 by 1 cell, which is what gets assigned to an element.
numrt::Array CBoxCfgProcess::FilterCell(int layers) const
{
    Array c = numrt::cell(Array(static_cast<double>(kProfiles)), Array(static_cast<double>(kOutputs)));
    for (int layer = 1; layer <= layers; ++layer)
        for (int p = 0; p < kProfiles; ++p)
            for (int k = 0; k < kOutputs; ++k) {
                Array one = numrt::cell(Array(1.0), Array(1.0));
                one.content(1) = GetFilter(p, k, layer);
                c(p + 1, k + 1, layer) = one;
            }
    return c;
}

// The limit depends on the driver behind the output: the profile's mode maps the output to a slot,
// and the slot to a driver role. BankAlign and CheckConstraints both use it, so they agree on the
// length.
int CBoxCfgProcess::MaxLength(int profile, int output) const
{
    const int mode = GetProfile(profile).mode;
    return m_boxInfo.MaxFilterLength(Rate(), GetSlotDriverRole(mode, OutputSlot(mode, output)));
}

// Designs the crossovers of both sides of each profile and notes the delay they add. The argument
// w is this stage's share of the progress bar; as in the other stages, FALSE means failed or
// cancelled and leaves the bar short of start + w.
BOOL CBoxCfgProcess::MakeCrossovers(int w)
{
    const int start = GetProgress();
    CNumericLockScope numeric;
    // Declared outside the stage body so that the error lambda, which captures by reference,
    // reports the bank and channel reached when the exception came.
    int p = 0, s = 0;
    const auto error = [&] {
        return StageError{.format =
                              "MATLAB exception generating crossovers (bank %d, chan %d): %s\n",
                          .unknown = nullptr,
                          .position = p,
                          .second = s,
                          .caught = kRunTimeError};
    };
    const BOOL made = RunStage(error, [&]() -> BOOL {
        for (p = 0; p < kProfiles; ++p) {
            SetProgressValue(start + p * w / 4);
            ProfileState& profile = Profile(p);
            profile.largestDelay = 0;
            for (OutputState& out : profile.outputs) {
                // Starts again from the correction's own delay, so a second run does not add the
                // crossover delay twice.
                out.accumulatedDelay = static_cast<double>(out.correctionDelay);
                profile.largestDelay = std::max(profile.largestDelay, out.accumulatedDelay);
                // An output that gets no crossover below must stay empty, because CombineFilters
                // uses that to leave the speaker filter as it is.
                out.crossover = Array();
            }
            for (s = 0; s < 2; ++s) {
                const SideState& side = profile.sides[static_cast<std::size_t>(s)];
                // A side without methods needs no design, and its outputs keep the empty
                // crossover.
                if (side.method.empty())
                    continue;
                Array Method = numrt::cell(Array(1.0), Array(static_cast<double>(side.method.size())));
                for (std::size_t m = 0; m < side.method.size(); ++m)
                    Method.content(static_cast<int>(m) + 1) =
                        Array(XoverMethodKeyword(static_cast<int>(side.method[m])).c_str());
                const double maxA = m_boxInfo.MaxFilterLength(Rate(), 0);
                const double maxB = m_boxInfo.MaxFilterLength(Rate(), 1);
                const Array N = numrt::column({128.0, maxA, maxA, maxB, 128.0});
                const Array As(100.0);
                // Output 0 or 1 supplies the sample rate for its whole side.
                const Array SRATE(static_cast<double>(profile.outputs[static_cast<std::size_t>(s)].filterRate));
                const Array Xf = Column(side.frequency), TW = Column(side.slope), Q = Column(side.q);
                SaveMatlabDebugFile(Format("xover-%d-%d.mat", p, s).c_str(),
                                    {{"Xf", &Xf}, {"SRATE", &SRATE}, {"Method", &Method},
                                     {"As", &As}, {"TW", &TW}, {"N", &N}, {"Q", &Q}});
                const std::vector<Array> designed =
                    m_calls.Call("Xoverdesign", 2, {Xf, SRATE, Method, As, TW, N, Q});
                const Array& F = designed[0];
                const Array& D = designed[1];
                for (int b = 0; b < 3; ++b) {
                    // A side owns every second output: side 1 gives 1, 3 and 5 for the three
                    // bands. These numbers are then mapped to the mode's order, once more for a
                    // ZvA box, and a result outside the outputs is skipped.
                    int output = OutputToSlot(profile.crossoverMode, s + 2 * b);
                    if (m_boxInfo.IsZvA())
                        output = GetSlotBankOrder(profile.crossoverMode, output);
                    if (output < 0 || output >= kOutputs)
                        continue;
                    OutputState& out = profile.outputs[static_cast<std::size_t>(output)];
                    if (out.tweak != PQ_TWEAK_ON)
                        continue;
                    // Band b uses column b + 2, so the first column of F is not used. If F has
                    // fewer columns, the last one is repeated: with three columns, bands 0, 1 and
                    // 2 take columns 2, 3 and 3. An F without columns gives 0 and is skipped.
                    const int c = std::min(b + 2, F.cols());
                    if (c < 1)
                        continue;
                    out.crossover = Array(F(numrt::all, c));
                    // Only the first value of D is used, so each output that takes a crossover
                    // from this design gets the same extra delay.
                    if (!D.isEmpty())
                        out.accumulatedDelay += D.value(1);
                    profile.largestDelay = std::max(profile.largestDelay, out.accumulatedDelay);
                }
            }
            // Cancelling is noticed between profiles, not between the two sides of one.
            if (Cancelled())
                return FALSE;
        }
        return TRUE;
    });
    if (!made)
        return FALSE;
    SetProgressValue(start + w);
    return TRUE;
}

BOOL CBoxCfgProcess::MakeEqualisers(int w)
{
    const int start = GetProgress();
    // Cleared first, so points that a profile does not use stay zero. The whole table stays zero
    // when the box has another EQ format, and the stage still succeeds.
    std::memset(m_eqTable, 0, sizeof m_eqTable);
    CNumericLockScope numeric;
    int p = 0;
    const auto error = [&] {
        return StageError{.format = "MATLAB Exception in creating equalizer (bank %d): %s\n",
                          .unknown = "Error in MakeEqualisers() Unknown exception",
                          .position = p,
                          .arrayFormat = "MKL Exception in creating equalizer (bank %d): %s\n"};
    };
    const BOOL made = RunStage(error, [&]() -> BOOL {
        if (m_boxInfo.GetParaeqFormat() == 1) {
            for (p = 0; p < kProfiles; ++p) {
                SetProgressValue(start + p * w / 4);
                const ProfileState& profile = GetProfile(p);
                if (profile.eqFrequency.isEmpty())
                    continue;
                SaveMatlabDebugFile(Format("paraeqin-%d.mat", p).c_str(),
                                    {{"Fc", &profile.eqFrequency},
                                     {"G", &profile.eqGain},
                                     {"Q", &profile.eqWidth}});
                // The device holds ten points a profile: further points are left out.
                const int n = std::min(profile.eqFrequency.numel(), kEqPoints);
                // Array values count from 1, hence j + 1. The count comes from the frequencies
                // alone, so width and gain need at least as many entries. The point takes width
                // before gain.
                for (int j = 0; j < n; ++j)
                    MakeParaEQPoint(&m_eqTable[p][j],
                                    static_cast<float>(profile.eqFrequency.value(j + 1)),
                                    static_cast<float>(profile.eqWidth.value(j + 1)),
                                    static_cast<float>(profile.eqGain.value(j + 1)));
            }
        }
        return TRUE;
    });
    if (!made)
        return FALSE;
    SetProgressValue(start + w);
    return TRUE;
}

// Builds layer 1 from the speaker filters: bring to the working rate, apply the crossover, then
// sign, gain and user delay. It writes through references into m_filters, so a run that stops
// early leaves some outputs finished and others not.
BOOL CBoxCfgProcess::CombineFilters(int w)
{
    const int start = GetProgress();
    CNumericLockScope numeric;
    int p = 0, k = 0;
    const auto error = [&] {
        return StageError{.format =
                              "MATLAB Exception in Combining filters (bank %d, chan %d): %s\n",
                          .unknown = nullptr,
                          .position = p,
                          .second = k,
                          .caught = kRunTimeError};
    };
    return RunStage(error, [&]() -> BOOL {
        const Array rate(static_cast<double>(Rate()));
        const Array tail("tail");
        for (p = 0; p < kProfiles; ++p)
            for (k = 0; k < kOutputs; ++k) {
                const OutputState& out = GetProfile(p).outputs[static_cast<std::size_t>(k)];
                Array& f = Filter(p, k, 1);
                const Array own(static_cast<double>(out.filterRate));
                // The resampling call takes the target rate first and the source rate second, as
                // in SResample. A filter already at the working rate is copied unchanged.
                f = out.filterRate == Rate()
                        ? out.speaker
                        : m_calls.Call("sresample", 1, {out.speaker, rate, own})[0];
                {
                    const Array cell = FilterCell();
                    SaveMatlabDebugFile(Format("alignx-%d-%d.mat", p, k).c_str(),
                                        {{"Filters", &cell}, {"xov", &out.crossover}});
                }
                if (!out.crossover.isEmpty() && out.tweak == PQ_TWEAK_ON) {
                    const Array a = m_calls.Call("ztrim", 1, {f, tail})[0];
                    const Array x = m_calls.Call("ztrim", 1, {out.crossover, tail})[0];
                    // This is the length of a full linear convolution: 300 and 101 samples give
                    // 400. Both inputs are padded to it before they are combined, and trimming the
                    // tails first keeps it short.
                    const Array n(static_cast<double>(Length(x) + Length(a) - 1));
                    const Array za = m_calls.Call("zpad", 1, {a, n})[0];
                    const Array zx = m_calls.Call("zpad", 1, {x, n})[0];
                    f = m_calls.Call("combinefilter", 1, {za, zx})[0];
                    // The minimum of 128 applies only to filters combined with a crossover;
                    // BankAlign pads the others later.
                    if (Length(f) < 128)
                        f = m_calls.Call("zpad", 1, {f, Array(128.0)})[0];
                }
                if (out.invert)
                    f = -f;
                // A gain of exactly 1 leaves the samples as they are and saves a multiplication.
                if (out.gain != 1.0f)
                    f = f * Array(static_cast<double>(out.gain));
            }
        {
            const Array cell = FilterCell();
            SaveMatlabDebugFile("align1.mat", {{"align1", &cell}});
        }
        // The delays need a pass of their own, so that the dump above shows the filters without
        // them. Progress and cancelling are also handled only in this pass.
        for (p = 0; p < kProfiles; ++p)
            for (k = 0; k < kOutputs; ++k) {
                const int d = GetProfile(p).outputs[static_cast<std::size_t>(k)].userDelay;
                if (d > 0) {
                    Array& f = Filter(p, k, 1);
                    // Leading zeros delay the filter by d samples at the working rate, since
                    // resampling is already done. The filter grows by d, which can push it over
                    // the limit that BankAlign enforces.
                    f = numrt::vertcat(numrt::zeros(d, 1), f);
                }
                SetProgressValue(start + (p * 6 + k) * w / 24);
                if (Cancelled())
                    return FALSE;
            }
        SetProgressValue(start + w);
        const Array cell = FilterCell();
        SaveMatlabDebugFile("align2.mat", {{"align2", &cell}});
        return TRUE;
    });
}

// Brings layer 1 to the lengths given by MaxLength and sets the bank alignment values to zero. It
// works on the filters as CombineFilters leaves them, with the user delay included.
BOOL CBoxCfgProcess::BankAlign(int w)
{
    const int start = GetProgress();
    CNumericLockScope numeric;
    const StageError error{.format = "Error in BankAlign() - %s\n",
                           .unknown = nullptr,
                           .caught = kRunTimeError | kArrayError};
    const BOOL aligned = RunStage(error, [&]() -> BOOL {
        {
            const Array cell = FilterCell();
            SaveMatlabDebugFile("bankalign.mat", {{"x_un", &cell}});
        }
        m_bankAlign.fill(0.0);
        const Array B(static_cast<double>(m_boxInfo.RTDelayBlockSize(Rate())));
        {
            const Array cell = FilterCell();
            SaveMatlabDebugFile("filtertruncate.mat", {{"untrunced", &cell}});
        }
        for (int p = 0; p < kProfiles; ++p)
            for (int k = 0; k < kOutputs; ++k) {
                Array& f = Filter(p, k, 1);
                const int len = Length(f);
                const int maxLen = MaxLength(p, k);
                if (len > maxLen) {
                    const Array N(static_cast<double>(maxLen));
                    // Only filters over the limit are shortened, and the block size B goes into
                    // that call. A filter of exactly the limit takes neither branch.
                    f = m_calls.Call("filtertruncate", 1, {f, N, B})[0];
                } else if (len < maxLen) {
                    // Zeros go at the end, so the delay does not change: 200 samples with a limit
                    // of 512 get 312 zeros. An empty filter is first made a column of no rows, so
                    // that it can be joined and becomes all zeros.
                    f = numrt::vertcat(f.isEmpty() ? numrt::zeros(0, 1) : f,
                                       numrt::zeros(maxLen - len, 1));
                }
                SetProgressValue(start + (p * 6 + k) * w / 24);
                if (Cancelled())
                    return FALSE;
            }
        return TRUE;
    });
    if (!aligned)
        return FALSE;
    SetProgressValue(start + w);
    return TRUE;
}

// Tests layer 1 against the limits without changing it. The first filter that is too long sets the
// error text and ends the stage.
BOOL CBoxCfgProcess::CheckConstraints(int w)
{
    const int start = GetProgress();
    CNumericLockScope numeric;
    const StageError error{.format = "Error in CheckConstraints() - %s\n",
                           .unknown = nullptr,
                           .caught = kRunTimeError | kArrayError};
    const BOOL checked = RunStage(error, [&]() -> BOOL {
        {
            const Array cell = FilterCell();
            SaveMatlabDebugFile("CheckConstraints.mat", {{"x_cc", &cell}});
        }
        const Array B(static_cast<double>(m_boxInfo.RTDelayBlockSize(Rate())));
        for (int p = 0; p < kProfiles; ++p)
            for (int k = 0; k < kOutputs; ++k) {
                // Two results are requested and the second one, at index 1, is the length to
                // compare.
                const Array L = m_calls.Call("calcdelay", 2, {Filter(p, k, 1), B})[1];
                const int maxLen = MaxLength(p, k);
                // A length equal to the limit passes: 512 is accepted against 512 and 513 is not.
                // An empty result counts as passed.
                if (!L.isEmpty() && L.value(1) > maxLen) {
                    SetError(Format("Filter length too long (bank %d, chan %d): %d>%d\n", p, k,
                                    static_cast<int>(L.value(1)), maxLen));
                    return FALSE;
                }
                SetProgressValue(start + (k + p * 6) * w / 24);
                if (Cancelled())
                    return FALSE;
            }
        return TRUE;
    });
    if (!checked)
        return FALSE;
    SetProgressValue(start + w);
    return TRUE;
}

// Fills layer 2 with the 44.1 kHz copies of layer 1, which therefore has to be complete before
// this runs.
BOOL CBoxCfgProcess::SResample(int w)
{
    const int start = GetProgress();
    // At 96 kHz no copies are made and layer 2 is left alone, but the progress share is still
    // counted.
    if (Rate() == 96000) {
        SetProgressValue(start + w);
        return TRUE;
    }
    CNumericLockScope numeric;
    int p = 0, k = 0;
    const auto error = [&] {
        return StageError{.format = "MATLAB Exception in SResample(bank %d, chan %d): %s\n",
                          .unknown = nullptr,
                          .position = p,
                          .second = k,
                          .caught = kRunTimeError};
    };
    const BOOL resampled = RunStage(error, [&]() -> BOOL {
        // The source rate is fixed, so any working rate other than 96000 is treated as 48000.
        const Array to(44100.0), from(48000.0);
        for (p = 0; p < kProfiles; ++p)
            for (k = 0; k < kOutputs; ++k) {
                // Both layers are separate elements of m_filters, so writing the copy leaves the
                // source filter intact.
                Filter(p, k, 2) = m_calls.Call("sresample", 1, {Filter(p, k, 1), to, from})[0];
                SetProgressValue(start + (k + p * 6) * w / 24);
                if (Cancelled())
                    return FALSE;
            }
        return TRUE;
    });
    if (!resampled)
        return FALSE;
    SetProgressValue(start + w);
    return TRUE;
}

// Collects the layer 1 filters of each profile into one matrix with a column per output, which
// GetFinalFilters then returns.
BOOL CBoxCfgProcess::stateSaveToMkl(int w)
{
    const int start = GetProgress();
    CNumericLockScope numeric;
    int p = 0, k = -1;
    const auto error = [&] {
        return StageError{.format = "MATLAB Exception in stateSaveToMkl(bank %d, chan %d): %s\n",
                          .unknown = nullptr,
                          .position = p,
                          .second = k,
                          .caught = kRunTimeError};
    };
    const BOOL saved = RunStage(error, [&]() -> BOOL {
        for (p = 0; p < kProfiles; ++p) {
            // An error while the lengths are measured is reported as channel -1, since no output
            // is being copied yet.
            k = -1;
            int L = 0;
            // The longest filter sets the number of rows. With lengths 512 and 256, the second
            // column keeps zeros in rows 257 to 512.
            for (int j = 0; j < kOutputs; ++j)
                L = std::max(L, Length(GetFilter(p, j, 1)));
            Array matrix = numrt::zeros(L, kOutputs);
            for (k = 0; k < kOutputs; ++k) {
                const Array& f = GetFilter(p, k, 1);
                const int n = Length(f);
                // An empty filter leaves its column at zero. For the others, indexing with all
                // gives a column, which fits the target even if the filter was stored as a row.
                if (n > 0)
                    matrix(numrt::span(1, n), k + 1) = Array(f(numrt::all));
            }
            // Stored only when all columns are filled, so an exception during copying leaves the
            // profile's former matrix in place.
            Profile(p).finalFilters = matrix;
        }
        return TRUE;
    });
    if (!saved)
        return FALSE;
    SetProgressValue(start + w);
    return TRUE;
}
