/*
 * Keeps one process-wide set of page services and asks its box information, when a provider is
 * set, for the largest delay in milliseconds at the sheet's firmware target and sample rate.
 */
#include "device/ui/BoxCfgPropPageLedger.h"

namespace {

BoxCfgPageServices& Services()
{
    static BoxCfgPageServices services;
    return services;
}

} // namespace

void SetBoxCfgPageServices(BoxCfgPageServices services)
{
    Services() = std::move(services);
}

const BoxCfgPageServices& GetBoxCfgPageServices()
{
    return Services();
}

float CBoxCfgPropPageLedger::MaxSportDelayMs() const
{
    const BoxCfgPageServices& services = GetBoxCfgPageServices();
    const CBoxInfo info =
        services.boxInfo ? services.boxInfo(m_sheet.GetFirmwareTarget()) : CBoxInfo();
    return info.MaxSPORTDelayMS(static_cast<int>(m_sheet.GetSampleRate()));
}
