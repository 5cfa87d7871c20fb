/*
 * Makes the decisions behind a box configuration wizard, apart from its windows: page order, mode
 * texts, button states, tree filtering and the creation of the finished configuration. Page moves
 * go through CWizardNavigation, and OldNewPage is left out when the wizard was opened for an
 * object. The two methods that work on a project pass each COM result through ThrowIfFailed.
 */
#include "device/BoxCfgWizModel.h"

#include "widgets/WizardModel.h"
#include "pelmo/classes/DesignInterfaces.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"
#include "pelmo/classes/RoomInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"
#include "shell/ComError.h"
#include "shell/DataModelHelpers.h"

#include "com/Bstr.h"

bool CBoxCfgWizModel::NeedsConnectWarning(const CBoxInfo& cached, bool safeMode)
{
    return cached.KwtNotConnectedYet() != 0 || safeMode;
}

std::optional<int> CBoxCfgWizModel::NextPage(int index, int active, int count, bool openedForObject)
{
    const std::optional<int> target = CWizardNavigation::NextPage(index, active, count);
    // The second call starts from the skipped page, so CWizardNavigation still decides whether
    // anything follows it.
    if (target && *target == OldNewPage && openedForObject)
        return NextPage(*target, active, count, openedForObject);
    return target;
}

std::optional<int> CBoxCfgWizModel::PrevPage(int index, int active, int count, bool openedForObject)
{
    // An index of -1 means the active page, so it is resolved before the page test.
    const int from = index == -1 ? active : index;
    if (from == OldNewPage + 1 && openedForObject)
        return PrevPage(OldNewPage, active, count, openedForObject);
    return CWizardNavigation::PrevPage(index, active, count);
}

std::vector<std::string> CBoxCfgWizModel::ModeEntries(int modelVersion)
{
    // Version 1 gets an empty first text, not a shorter list, so the other four modes keep their
    // indexes.
    return {
        modelVersion == 1 ? "" : "Tri-amp",        "Bi-amp with optional stereo subwoofers",
        "Bi-amp with optional mono subwoofer",     "Single-amp with optional stereo subwoofers",
        "Single-amp with optional mono subwoofer",
    };
}

int CBoxCfgWizModel::PreselectedMode(int lastSpeakerConfig)
{
    switch (lastSpeakerConfig) {
    case 1:
        return PQ_BM_FULLRANGESTEREO;
    case 2:
        return PQ_BM_BIAMPSTEREO;
    case 3:
        return PQ_BM_TRIAMP;
    default:
        return -1;
    }
}

unsigned CBoxCfgWizModel::NameButtons(const std::string& name, int modeSelection)
{
    // Next needs both a name and a mode; the -1 from PreselectedMode keeps it off.
    return !name.empty() && modeSelection >= 0 ? PSWIZB_BACK | PSWIZB_NEXT : PSWIZB_BACK;
}

BYTE CBoxCfgWizModel::BoxCfgTreeFilter(IUnknown* item)
{
    if (item == nullptr)
        return 0;
    // The excluded kinds are tested first, so an item that also answers to an interface below
    // still gets 0.
    if (com::QueryAs<ISpeakerEQs>(item) || com::QueryAs<ICrossoverConfigs>(item) ||
        com::QueryAs<IRoomEQs>(item) || com::QueryAs<IExperiments>(item) ||
        com::QueryAs<IData>(item))
        return 0;
    if (com::QueryAs<IBoxCfgs>(item))
        return 5;
    if (com::QueryAs<IBoxCfg>(item))
        return 9;
    if (com::QueryAs<_Root>(item))
        return 4;
    return 7;
}

std::string CBoxCfgWizModel::NewConfigurationName(IProject* project)
{
    com::ComPtr<IBoxCfgs> configs;
    ThrowIfFailed(project->get_BoxCfgs(configs.Put()));
    std::string name;
    if (!MakeUniqueItemName(configs.Get(), &name, 0))
        return {};
    return name;
}

com::ComPtr<IBoxCfg> CBoxCfgWizModel::CreateConfiguration(IProject* project,
                                                          const std::string& name, int mode)
{
    com::ComPtr<IBoxCfgs> configs;
    ThrowIfFailed(project->get_BoxCfgs(configs.Put()));
    com::ComPtr<IBoxCfg> config;
    ThrowIfFailed(configs->Add(com::ComBstr(com::Utf16FromUtf8(name)), config.Put()));
    com::ComPtr<IBoxCfgBanks> banks;
    ThrowIfFailed(config->get_Banks(banks.Put()));
    LONG count = 0;
    ThrowIfFailed(banks->get_Count(&count));
    // Banks are reached through the added configuration, so Add has to come first; each bank then
    // gets the same mode.
    for (LONG profile = 0; profile < count; ++profile) {
        com::ComPtr<IBoxCfgBank> bank;
        ThrowIfFailed(config->get_Bank(profile, bank.Put()));
        ThrowIfFailed(bank->put_Config(mode));
    }
    return config;
}
