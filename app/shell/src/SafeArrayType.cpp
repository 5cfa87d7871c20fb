/*
 * Switches the root's SafeArrayType for the life of a scope object and then puts the earlier value
 * back. The setting belongs to the root, so nested scopes must end in reverse order.
 */
#include "shell/SafeArrayType.h"

#include "shell/ComError.h"

#include <atomic>
#include <cassert>
#include <thread>

namespace {

std::atomic<std::thread::id> g_guiThread{};

} // namespace

void MarkGuiThread()
{
    g_guiThread.store(std::this_thread::get_id());
}

bool IsGuiThread()
{
    // Before MarkGuiThread has run, the stored id is the default one and any thread passes.
    const std::thread::id marked = g_guiThread.load();
    return marked == std::thread::id() || marked == std::this_thread::get_id();
}

CSafeArrayTypeScope::CSafeArrayTypeScope(_Root* root, LONG type) : m_root(root)
{
    Enter(type);
}

CSafeArrayTypeScope::CSafeArrayTypeScope(_Collectable* item, LONG type)
{
    if (item != nullptr)
        ThrowIfFailed(item->get_RootBase(m_root.Put()));
    Enter(type);
}

void CSafeArrayTypeScope::Enter(LONG type)
{
    assert(IsGuiThread() && "the data model is read on the user-interface thread only");
    if (!m_root)
        return;
    LONG saved = -1;
    ThrowIfFailed(m_root->get_SafeArrayType(&saved));
    ThrowIfFailed(m_root->put_SafeArrayType(type));
    m_nSaved = saved;
}

CSafeArrayTypeScope::~CSafeArrayTypeScope()
{
    // The result is ignored because a throw from a destructor would end the program.
    if (m_root && m_nSaved >= 0)
        m_root->put_SafeArrayType(m_nSaved);
}
