/*
 * Computes what a microphone would pick up from six loudspeaker outputs: crossover bands, driver
 * delays, a direct and a reflected path, room modes and converter filters. The work is done on
 * spectra of one period of n samples, so echoes and filters wrap around circularly. Spectrum
 * describes one output, MaskSpectrum sums those chosen by a channel mask with optional filters and
 * the equaliser, and Record multiplies the signal's spectrum by that sum and adds Noise. Random
 * draws depend only on the seed, the take and the output, so a recording can be repeated exactly.
 */
#include "devsim/SpeakerRoom.h"

#include "mathkernel/Fft.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace {

using Complex = std::complex<double>;

// Butterworth slope of order n at corner wc (rad/s) for s = j w: low-pass 1 / prod(s/wc - p_k),
// high-pass the same with wc/s.
Complex Butterworth(double w, double wc, int order, bool highPass)
{
    // No slope asked for, or no usable corner: the filter passes everything unchanged.
    if (order <= 0 || !(wc > 0))
        return 1.0;
    // The high-pass divides by s, which is 0 here; its limit at zero frequency is 0.
    if (highPass && w == 0.0)
        return 0.0;
    const Complex s(0.0, w);
    const Complex u = highPass ? Complex(wc) / s : s / wc;
    Complex denominator = 1.0;
    for (int k = 1; k <= order; ++k) {
        // The poles lie on the left half of the unit circle: for order 2 at 135 and 225 degrees.
        // At the corner the magnitude is 1 / sqrt(2) for any order, about 3 dB down.
        const double angle = std::numbers::pi * (2.0 * k + order - 1) / (2.0 * order);
        denominator *= u - std::polar(1.0, angle);
    }
    return 1.0 / denominator;
}

Complex Band(const DriverBand& band, double w)
{
    const double tau = 2.0 * std::numbers::pi;
    Complex h = 1.0;
    // A band-pass is the product of both slopes. highHz is the corner of the low-pass and lowHz
    // that of the high-pass, so a woofer needs only highHz and a tweeter only lowHz.
    if (band.kind == DriverBand::Kind::LowPass || band.kind == DriverBand::Kind::BandPass)
        h *= Butterworth(w, tau * band.highHz, band.order, false);
    if (band.kind == DriverBand::Kind::HighPass || band.kind == DriverBand::Kind::BandPass)
        h *= Butterworth(w, tau * band.lowHz, band.order, true);
    return h;
}

double ReflectedPath(const OutputModel& o)
{
    // Length of the path over a mirror point halfway along and heightM off the direct line: two
    // legs of sqrt((d/2)^2 + h^2). With both at 1 m this is 2 * sqrt(1.25), about 2.24 m.
    return 2.0 * std::sqrt(o.distanceM * o.distanceM / 4.0 + o.heightM * o.heightM);
}

// Spectrum of n real samples (n complex bins).
std::vector<Complex> Forward(const std::vector<double>& x)
{
    const int n = static_cast<int>(x.size());
    std::vector<Complex> in(x.begin(), x.end()), out(x.size());
    // The standard lays out std::complex<double> as two consecutive doubles, real part first,
    // which allows these casts.
    if (n > 0)
        mathkernel::ComplexFft(reinterpret_cast<const double*>(in.data()),
                               reinterpret_cast<double*>(out.data()), n, -1);
    return out;
}

std::vector<double> InverseReal(const std::vector<Complex>& spectrum)
{
    const int n = static_cast<int>(spectrum.size());
    std::vector<Complex> out(spectrum.size());
    if (n > 0)
        mathkernel::ComplexFft(reinterpret_cast<const double*>(spectrum.data()),
                               reinterpret_cast<double*>(out.data()), n, +1);
    std::vector<double> y(spectrum.size());
    // The factor 1/n of the transform pair is applied here and not in Forward. Only real parts are
    // kept, so the spectrum must be conjugate symmetric, as the callers build it.
    for (std::size_t i = 0; i < y.size(); ++i)
        y[i] = out[i].real() / n;
    return y;
}

// A filter folded onto a period of n samples (circularly, as the device plays it).
std::vector<double> Folded(const std::vector<float>& filter, int n)
{
    std::vector<double> x(static_cast<std::size_t>(n), 0.0);
    // Taps beyond the period wrap to its start and add up: for n = 8, tap 10 lands on sample 2.
    for (std::size_t i = 0; i < filter.size(); ++i)
        x[i % static_cast<std::size_t>(n)] += filter[i];
    return x;
}

// The converters' half-band low-pass, designed at twice the sample rate: a Kaiser-windowed
// sinc of 2 M + 1 taps (beta 10, about 100 dB), scaled to unit gain at 0. Apart from the
// centre (index 0) only the odd taps are non-zero; these are taps[1], taps[3], ...
constexpr int kHalfBandM = 75;

const std::vector<double>& HalfBandTaps()
{
    // Designed once, on first use, and shared from then on. The filter is symmetric, so only one
    // side is stored and each tap but the centre counts twice in a sum.
    static const std::vector<double> taps = [] {
        constexpr double beta = 10.0;
        std::vector<double> h(kHalfBandM + 1, 0.0);
        h[0] = 0.5;
        const double i0 = std::cyl_bessel_i(0.0, beta);
        for (int m = 1; m <= kHalfBandM; m += 2) {
            const double r = static_cast<double>(m) / kHalfBandM;
            const double window = std::cyl_bessel_i(0.0, beta * std::sqrt(1.0 - r * r)) / i0;
            h[static_cast<std::size_t>(m)] =
                std::sin(std::numbers::pi * m / 2.0) / (std::numbers::pi * m) * window;
        }
        // The gain at zero frequency is the sum of all taps; dividing by it makes that exactly the
        // unit gain promised, up to rounding.
        double gain = h[0];
        for (int m = 1; m <= kHalfBandM; m += 2)
            gain += 2.0 * h[static_cast<std::size_t>(m)];
        for (double& v : h)
            v /= gain;
        return h;
    }();
    return taps;
}

// The squared gain of the filter (played and recorded, or the noise's power) on bins 0 to n/2
// of a period of n samples; 1 everywhere without the filters.
std::vector<double> ConverterPower(bool halfBand, int n)
{
    std::vector<double> power(static_cast<std::size_t>(n / 2 + 1), 1.0);
    if (!halfBand)
        return power;
    const std::vector<double>& h = HalfBandTaps();
    for (int k = 0; k <= n / 2; ++k) {
        // cos(m phi) for odd m by the recurrence cos((m + 2) phi) = 2 cos(2 phi) cos(m phi) -
        // cos((m - 2) phi), phi = pi k / n (the frequency at twice the rate).
        const double phi = std::numbers::pi * k / n;
        const double twice = 2.0 * std::cos(2.0 * phi);
        // Both start values are cos(phi), because the cosine is even. The first step then gives 2
        // cos(2 phi) cos(phi) - cos(phi) = cos(3 phi), the value for the next odd tap.
        double previous = std::cos(-phi), current = std::cos(phi);
        double gain = h[0];
        for (int m = 1; m <= kHalfBandM; m += 2) {
            gain += 2.0 * h[static_cast<std::size_t>(m)] * current;
            const double next = twice * current - previous;
            previous = current;
            current = next;
        }
        // Spectrum uses this as an amplitude factor for two passes through the filter, Noise as
        // the power factor for one. At half the sample rate all the odd cosines vanish and the
        // centre tap is left: a gain of about 0.5, so about 0.25 here.
        power[static_cast<std::size_t>(k)] = gain * gain;
    }
    return power;
}

} // namespace

// Gain of a single pass, not squared, with f in cycles per sample: 0.5 is the Nyquist frequency.
// It agrees with ConverterPower at f = k / n.
double SpeakerRoom::ConverterGain(double f)
{
    const std::vector<double>& h = HalfBandTaps();
    double gain = h[0];
    for (int m = 1; m <= kHalfBandM; m += 2)
        gain += 2.0 * h[static_cast<std::size_t>(m)] * std::cos(std::numbers::pi * m * f);
    return gain;
}

SpeakerRoom::SpeakerRoom() = default;

SpeakerRoom SpeakerRoom::ThreeWayStereo()
{
    SpeakerRoom model;
    const DriverBand woofer{DriverBand::Kind::LowPass, 4, 0.0, 500.0};
    const DriverBand mid{DriverBand::Kind::BandPass, 4, 500.0, 3000.0};
    const DriverBand tweeter{DriverBand::Kind::HighPass, 4, 3000.0, 0.0};
    // Outputs go in pairs by driver: 0 and 1 woofers, 2 and 3 mids, 4 and 5 tweeters.
    // OutputOfChannelBit returns indices into this order.
    const DriverBand bands[kOutputs] = {woofer, woofer, mid, mid, tweeter, tweeter};
    // The drivers' acoustic centres lie at different depths, the woofer's deepest: each has a
    // delay of its own, far enough apart that drivers mixed up show in where they arrive.
    const double delaysMs[kOutputs] = {0.2, 0.2, 0.1, 0.1, 0.0, 0.0};
    for (int i = 0; i < kOutputs; ++i) {
        OutputModel& o = model.outputs[static_cast<std::size_t>(i)];
        o.band = bands[i];
        o.delayMs = delaysMs[i];
        o.distanceM = 1.0;
        o.heightM = 1.0;
    }
    return model;
}

SpeakerRoom SpeakerRoom::ThreeWayStereoInRoom()
{
    SpeakerRoom model = ThreeWayStereo();
    // Modes of a room of about 5.4 x 4.1 m (32 and 42 Hz and their harmonics), Q 3 to 4, each
    // seat near a different pressure maximum or minimum of them.
    model.positionModes = {
        {{32.0, 1.12, 7.0}, {64.0, 1.15, -5.0}, {95.0, 1.15, 4.0}, {160.0, 1.18, 3.0}},
        {{42.0, 1.12, 8.0}, {84.0, 1.15, 4.0}, {120.0, 1.15, -5.0}, {200.0, 1.18, 3.0}},
        {{32.0, 1.12, 5.0}, {50.0, 1.13, 6.0}, {110.0, 1.15, -4.0}, {240.0, 1.18, 3.0}},
    };
    return model;
}

std::vector<std::string> SpeakerRoom::Names()
{
    return {"3way-stereo", "3way-stereo-room"};
}

// An unknown name returns false and leaves *model untouched. A new name has to be added to Names
// as well.
bool SpeakerRoom::ByName(const std::string& name, SpeakerRoom* model)
{
    if (name == "3way-stereo")
        *model = ThreeWayStereo();
    else if (name == "3way-stereo-room")
        *model = ThreeWayStereoInRoom();
    else
        return false;
    return true;
}

// Response of a second-order peaking filter at theta radians per sample: 1 at zero frequency and
// the full gain at the centre.
Complex SpeakerRoom::Peaking(const PeakingBand& band, double theta, int sampleRate)
{
    const double f = band.hz / (sampleRate / 2.0); // fraction of the Nyquist frequency
    // Divided by 40, not 20, so that g * g is the gain at the peak: 6 dB gives g = 1.41 and a peak
    // of 2.0.
    const double g = std::pow(10.0, band.gainDb / 40.0);
    const double r = band.alpha;
    // Bands that do nothing or fall outside the usable range are bypassed. At 48 kHz the limit of
    // 0.9 means 21.6 kHz and above.
    if (!(f > 0.0) || f >= 0.9 || !(r > 1.0) || g * g == 1.0)
        return 1.0;
    const double t = std::numbers::pi * f;
    // Dividing by g here and multiplying by g * g in the numerator makes a cut the exact inverse
    // of a boost of the same size.
    const double m = std::tan((r * r - 1.0) * t / (2.0 * r)) / g;
    const double n = 1.0 / (1.0 + m);
    const double a1 = -2.0 * n * std::cos(t), a2 = n * (1.0 - m);
    const double b0 = n * (1.0 + m * g * g), b1 = a1, b2 = n * (1.0 - m * g * g);
    const Complex z1 = std::polar(1.0, -theta), z2 = std::polar(1.0, -2.0 * theta);
    return (b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2);
}

// In samples at the given rate, with a fraction. Every rate other than 96000 gets the second sum,
// about 196.08.
double SpeakerRoom::LatencySamples(int sampleRate)
{
    // Analogue input, analogue output and measurement delay of the description's defaults.
    if (sampleRate == 96000)
        return 40.8 + 87.515625 + 147.0;
    return 40.7 + 43.3828125 + 112.0;
}

// The partner numbering swaps bits 4 and 32: bit 4 is output 2 in the own numbering and output 5
// in the partner's. A bit without an output, or 0, gives -1.
int SpeakerRoom::OutputOfChannelBit(std::uint32_t bit, bool partner)
{
    static constexpr std::uint32_t kOwn[kOutputs] = {1, 2, 4, 8, 16, 32};
    static constexpr std::uint32_t kPartner[kOutputs] = {1, 2, 32, 8, 16, 4};
    for (int i = 0; i < kOutputs; ++i)
        if ((partner ? kPartner[i] : kOwn[i]) == bit)
            return i;
    return -1;
}

// Arrival in fractional samples: latency, then driver delay and travel time turned from seconds
// into samples. The index is not checked here; Spectrum does so before calling.
double SpeakerRoom::DirectArrival(int output, int sampleRate) const
{
    const OutputModel& o = outputs[static_cast<std::size_t>(output)];
    return LatencySamples(sampleRate) +
           (o.delayMs / 1000.0 + o.distanceM / kSpeedOfSound) * sampleRate;
}

double SpeakerRoom::ReflectionArrival(int output, int sampleRate) const
{
    const OutputModel& o = outputs[static_cast<std::size_t>(output)];
    return LatencySamples(sampleRate) +
           (o.delayMs / 1000.0 + ReflectedPath(o) / kSpeedOfSound) * sampleRate;
}

// Transfer function of one output with its mirrored upper half. A bad index or an absent output
// gives n zeros, so sums over outputs need no special case.
std::vector<Complex> SpeakerRoom::Spectrum(int output, int n, int sampleRate) const
{
    std::vector<Complex> h(static_cast<std::size_t>(std::max(n, 0)), 0.0);
    if (output < 0 || output >= kOutputs || n <= 0 || sampleRate <= 0)
        return h;
    const OutputModel& o = outputs[static_cast<std::size_t>(output)];
    if (!o.present)
        return h;
    const double direct = DirectArrival(output, sampleRate);
    const double reflected = ReflectionArrival(output, sampleRate);
    // Level falls as 1 / distance; the lower bound keeps it finite when the microphone sits at the
    // driver.
    const double directGain = o.gain / std::max(o.distanceM, 1e-3);
    const double reflectedGain = o.gain * o.reflection / std::max(ReflectedPath(o), 1e-3);
    const std::vector<double> converters = ConverterPower(input.halfBand, n);
    static const std::vector<PeakingBand> kNoModes;
    const std::vector<PeakingBand>& modes =
        position >= 0 && static_cast<std::size_t>(position) < positionModes.size()
            ? positionModes[static_cast<std::size_t>(position)]
            : kNoModes;
    for (int k = 0; k <= n / 2; ++k) {
        // Normalised angular frequency of bin k, and the same in rad/s.
        const double theta = 2.0 * std::numbers::pi * k / n;
        const double w = theta * sampleRate;
        // A delay is a phase that grows with frequency, so fractional arrivals need no
        // interpolation. An arrival beyond the period wraps: sample 5000 shows up at 904 when n is
        // 4096.
        Complex value = Band(o.band, w) *
                        (directGain * std::polar(1.0, -theta * direct) +
                         reflectedGain * std::polar(1.0, -theta * reflected)) *
                        converters[static_cast<std::size_t>(k)];
        for (const PeakingBand& mode : modes)
            value *= Peaking(mode, theta, sampleRate);
        if (2 * k == n)
            value = value.real(); // the Nyquist bin of a real response
        h[static_cast<std::size_t>(k)] = value;
        // Bin 0 and the Nyquist bin have no partner. For n = 8, bins 1 to 3 are mirrored to 7 to
        // 5.
        if (k > 0 && 2 * k != n)
            h[static_cast<std::size_t>(n - k)] = std::conj(value);
    }
    return h;
}

std::vector<double> SpeakerRoom::Response(int output, int n, int sampleRate) const
{
    return InverseReal(Spectrum(output, n, sampleRate));
}

namespace {

std::vector<Complex> MaskSpectrum(const SpeakerRoom& model, std::uint32_t mask, bool partner, int n,
                                  int sampleRate,
                                  const std::array<std::vector<float>, SpeakerRoom::kOutputs>* f)
{
    std::vector<Complex> total(static_cast<std::size_t>(std::max(n, 0)), 0.0);
    for (int bit = 0; bit < 32; ++bit) {
        // A cleared bit passes 0, which fits no output; set bits that belong to none are skipped
        // as well.
        const int output = SpeakerRoom::OutputOfChannelBit(mask & (1u << bit), partner);
        if ((mask & (1u << bit)) == 0 || output < 0)
            continue;
        std::vector<Complex> h = model.Spectrum(output, n, sampleRate);
        // Filters are indexed by output, not by channel bit, so the partner numbering does not
        // affect which one applies. An empty filter leaves its output unchanged.
        if (f != nullptr && !(*f)[static_cast<std::size_t>(output)].empty()) {
            const std::vector<Complex> g =
                Forward(Folded((*f)[static_cast<std::size_t>(output)], n));
            for (std::size_t i = 0; i < h.size(); ++i)
                h[i] *= g[i];
        }
        for (std::size_t i = 0; i < h.size(); ++i)
            total[i] += h[i];
    }
    // The device's equalisers act on every output alike.
    if (!model.equaliser.empty())
        for (int k = 0; k <= n / 2; ++k) {
            const double theta = 2.0 * std::numbers::pi * k / n;
            Complex g = 1.0;
            for (const PeakingBand& band : model.equaliser)
                g *= SpeakerRoom::Peaking(band, theta, sampleRate);
            if (2 * k == n)
                g = g.real();
            // Applied once to the sum, which by linearity equals applying it to each output. The
            // mirrored bin needs the conjugate to keep the time signal real.
            total[static_cast<std::size_t>(k)] *= g;
            if (k > 0 && 2 * k != n)
                total[static_cast<std::size_t>(n - k)] *= std::conj(g);
        }
    return total;
}

} // namespace

// Impulse response of all chosen outputs playing together, over one period.
std::vector<double>
SpeakerRoom::Response(std::uint32_t mask, bool partner, int n, int sampleRate,
                      const std::array<std::vector<float>, kOutputs>* filters) const
{
    return InverseReal(MaskSpectrum(*this, mask, partner, n, sampleRate, filters));
}

std::vector<double> SpeakerRoom::Noise(std::uint32_t mask, bool partner, int n, int sampleRate,
                                       int averages, std::uint32_t take) const
{
    std::vector<double> noise(static_cast<std::size_t>(std::max(n, 0)), 0.0);
    if (n <= 0)
        return noise;
    // Averaging k takes divides the noise power by k: four halve the amplitude. The clean signal
    // is not affected.
    const double share = 1.0 / std::max(averages, 1);
    // The input: white floor and low-pass room noise, drawn as a spectrum (a real white
    // sequence of power p has bins of mean power n p) and passed through the input's filter.
    const auto powerOf = [](double dbfs) {
        // 0 dBFS is the power of a full-scale sine, 0.5, so -60 gives 0.5e-6. Levels of -300 or
        // below switch the source off.
        return dbfs > -300.0 ? 0.5 * std::pow(10.0, dbfs / 10.0) : 0.0;
    };
    const double floorPower = powerOf(input.floorDbfs), roomPower = powerOf(input.roomDbfs);
    if (floorPower > 0.0 || roomPower > 0.0) {
        const std::size_t half = static_cast<std::size_t>(n / 2);
        std::vector<double> room(half + 1, 0.0);
        double roomMean = 0.0;
        for (std::size_t k = 0; k <= half; ++k) {
            const double ratio = static_cast<double>(k) * sampleRate / n / input.roomHz;
            // Power is halved at roomHz and falls with the fourth power of frequency: an octave
            // higher it is 1/17.
            room[k] = 1.0 / (1.0 + ratio * ratio * ratio * ratio);
            // Bins with a mirrored partner count twice. Dividing by the mean over all n bins gives
            // the room noise its set power whatever n and roomHz are, before the input's filter.
            roomMean += (k == 0 || 2 * k == static_cast<std::size_t>(n) ? 1.0 : 2.0) * room[k];
        }
        roomMean /= n;
        const std::vector<double> filter = ConverterPower(input.halfBand, n);
        // The mask plays no part in this seed, so the input noise of a take is the same whichever
        // outputs play.
        std::mt19937 random(seed * 7919u + 104729u * (take + 1u));
        std::normal_distribution<double> normal(0.0, 1.0);
        std::vector<Complex> spectrum(static_cast<std::size_t>(n), 0.0);
        for (std::size_t k = 0; k <= half; ++k) {
            const double p = (floorPower + roomPower * room[k] / roomMean) * share * filter[k];
            // These bins must be real and carry the whole variance n * p in one draw; elsewhere
            // the real and imaginary parts share it equally.
            if (k == 0 || 2 * k == static_cast<std::size_t>(n)) {
                spectrum[k] = std::sqrt(n * p) * normal(random);
            } else {
                // Separate declarators fix the order of the two draws; as arguments of Complex it
                // would be unspecified and the noise could differ between builds.
                const double a = normal(random), b = normal(random);
                spectrum[k] = std::sqrt(n * p / 2.0) * Complex(a, b);
                spectrum[static_cast<std::size_t>(n) - k] = std::conj(spectrum[k]);
            }
        }
        noise = InverseReal(spectrum);
    }
    // The outputs' full-band white noise.
    for (int bit = 0; bit < 32; ++bit) {
        const int output = SpeakerRoom::OutputOfChannelBit(mask & (1u << bit), partner);
        if ((mask & (1u << bit)) == 0 || output < 0)
            continue;
        const OutputModel& o = outputs[static_cast<std::size_t>(output)];
        if (!o.present || !(o.noiseDb > -300.0))
            continue;
        // Each output has a generator of its own, so its noise does not change when others join
        // the mask. The deviation is relative to 1.0: -60 dB with four averages gives 0.0005.
        std::mt19937 random(seed * 7919u + static_cast<std::uint32_t>(output) + 65537u * take);
        std::normal_distribution<double> normal(0.0, std::pow(10.0, o.noiseDb / 20.0) *
                                                         std::sqrt(share));
        for (double& v : noise)
            v += normal(random);
    }
    return noise;
}

// Plays one period of the signal as if it repeated endlessly, so the result is the settled state
// without a run-in. The two power pointers may be null; they receive mean squares of the clean
// part and of the noise, which a caller could not separate in the sum.
std::vector<float> SpeakerRoom::Record(const std::vector<float>& signal, std::uint32_t mask,
                                       bool partner, int n, int sampleRate,
                                       const std::array<std::vector<float>, kOutputs>* filters,
                                       double* cleanPower, double* noisePower, int averages,
                                       std::uint32_t take) const
{
    if (n <= 0)
        return {};
    std::vector<double> period(static_cast<std::size_t>(n), 0.0);
    // A shorter signal is padded with zeros and a longer one cut off at n samples.
    std::copy_n(signal.begin(), std::min(signal.size(), period.size()), period.begin());
    std::vector<Complex> y = Forward(period);
    const std::vector<Complex> h = MaskSpectrum(*this, mask, partner, n, sampleRate, filters);
    for (std::size_t i = 0; i < y.size(); ++i)
        y[i] *= h[i];
    const std::vector<double> clean = InverseReal(y);
    const std::vector<double> noise = Noise(mask, partner, n, sampleRate, averages, take);
    std::vector<float> out(clean.size());
    double pc = 0.0, pn = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // The powers are summed from the double values, so rounding to float does not enter them.
        out[i] = static_cast<float>(clean[i] + noise[i]);
        pc += clean[i] * clean[i];
        pn += noise[i] * noise[i];
    }
    if (cleanPower != nullptr)
        *cleanPower = pc / n;
    if (noisePower != nullptr)
        *noisePower = pn / n;
    return out;
}
