/*
 * A table of callbacks by wizard kind, through which wizards are started, queried and cancelled.
 * Both Launch forms first pass CanLaunch, which needs a launch callback and then asks the optional
 * canLaunch. CancelAndWait cancels the open wizards and polls AnyOpen until none is left or time
 * runs out. The atomic reference count at the top is separate from the table.
 */
#include "shell/WizardEntryPoints.h"

namespace {

std::atomic<int> g_nWizardRefs{0};

} // namespace

void AddWizardRef(bool release)
{
    if (release)
        --g_nWizardRefs;
    else
        ++g_nWizardRefs;
}

int GetWizardRefCount()
{
    return g_nWizardRefs.load();
}

void CWizardEntryPoints::Register(WizardKind kind, WizardEntry entry)
{
    m_entries[kind] = std::move(entry);
}

void CWizardEntryPoints::Unregister(WizardKind kind)
{
    m_entries.erase(kind);
}

bool CWizardEntryPoints::IsRegistered(WizardKind kind) const
{
    const auto found = m_entries.find(kind);
    // An entry without launch counts as unregistered, even if launchWithItems is set.
    return found != m_entries.end() && found->second.launch;
}

bool CWizardEntryPoints::CanLaunch(WizardKind kind) const
{
    if (!IsRegistered(kind))
        return false;
    const WizardEntry& entry = m_entries.at(kind);
    // No canLaunch callback means the launch is allowed.
    if (!entry.canLaunch)
        return true;
    try {
        return entry.canLaunch();
    } catch (...) {
        // An update must not break the menu; the command is disabled instead.
        return false;
    }
}

bool CWizardEntryPoints::Launch(WizardKind kind)
{
    if (!CanLaunch(kind))
        return false;
    // A copy: launching may register or replace entries.
    const std::function<void()> launch = m_entries.at(kind).launch;
    // Unlike those of canLaunch, exceptions from here reach the caller.
    launch();
    return true;
}

bool CWizardEntryPoints::Launch(WizardKind kind, const std::vector<IDispatch*>& items)
{
    if (!CanLaunch(kind))
        return false;
    const WizardEntry entry = m_entries.at(kind);
    // Without launchWithItems the items are dropped and the plain launch runs, which CanLaunch has
    // found to be set.
    if (entry.launchWithItems)
        entry.launchWithItems(items);
    else
        entry.launch();
    return true;
}

bool CWizardEntryPoints::IsOpen(WizardKind kind) const
{
    const auto found = m_entries.find(kind);
    // A wizard without an isOpen callback counts as closed.
    return found != m_entries.end() && found->second.isOpen && found->second.isOpen();
}

bool CWizardEntryPoints::AnyOpen() const
{
    for (const auto& [kind, entry] : m_entries)
        if (entry.isOpen && entry.isOpen())
            return true;
    return false;
}

bool CWizardEntryPoints::CancelAndWait(const std::function<void()>& pump,
                                       std::chrono::milliseconds limit)
{
    // Copies: a wizard's cancel may change the table.
    const std::map<WizardKind, WizardEntry> entries = m_entries;
    // A wizard that cannot report itself open is not cancelled.
    for (const auto& [kind, entry] : entries)
        if (entry.cancel && entry.isOpen && entry.isOpen())
            entry.cancel();
    const auto end = std::chrono::steady_clock::now() + limit;
    // Reads the live table, not the copy, so a wizard that unregisters during its cancel no longer
    // holds up the wait. With a limit of zero, one still open gives false at once.
    while (AnyOpen()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        if (pump)
            pump();
    }
    return true;
}
