#pragma once

// Re-creating a calibration template from a correction assigned in a device configuration,
// for projects whose template was deleted or that come from an older file version: the limits
// and crossovers missing in the correction are derived from its filters and measurement, a new
// template is made under the speaker's crossover configuration, and the measurements and
// corrections of the profile's speakers of that configuration are linked into it.
#include "device/BoxCfgDocModel.h"
#include "pelmo/classes/BoxCfgInterfaces.h"
#include "pelmo/classes/CorrectionInterfaces.h"
#include "pelmo/classes/DesignInterfaces.h"

class IRindleCalls;

inline constexpr char kCorruptedCorrection[] =
    "The correction is corrupted. Cannot re-create template for the selected speaker.";
inline constexpr char kOldCorrectionWarning[] =
    "The correction for the selected speaker is from a previous file version.\nLimits and "
    "crossover frequencies may be incorrect.\n";

// The frequency extents (row 0 lower, row 1 upper, one column per driver) of the measurement
// through the filters.
class ITemplateNumerics
{
public:
    virtual ~ITemplateNumerics() = default;
    virtual BoxCfgMatrix Extents(const BoxCfgMatrix& filters, const BoxCfgMatrix& measurement,
                                 double sampleRate) = 0;
};

// fftfilt and fextents of the numerical library, under its lock.
class CRindleTemplateNumerics final : public ITemplateNumerics
{
public:
    explicit CRindleTemplateNumerics(IRindleCalls& calls) : m_calls(calls) {}
    BoxCfgMatrix Extents(const BoxCfgMatrix& filters, const BoxCfgMatrix& measurement,
                         double sampleRate) override;

private:
    IRindleCalls& m_calls;
};

// The new template, or null when the correction is corrupted (the user was told). Data-model
// errors are thrown; what was written before them stays.
com::ComPtr<ISpkrEQDesign> RecreateTemplate(IBoxCfg* config, IBoxCfgBank* profile,
                                            ICorrection* correction, ITemplateNumerics& numerics);
