/*
 * Maps each kind to a factory and creates sub-documents through it. Registering a kind again
 * replaces its factory; registering null removes it, and Create then returns null.
 */
#include "shell/SubDocument.h"

void CSubDocumentFactories::Register(SubDocumentKind kind, ISubDocumentFactory* factory)
{
    if (factory == nullptr)
        m_factories.erase(kind);
    else
        m_factories[kind] = factory;
}

std::unique_ptr<ISubDocument> CSubDocumentFactories::Create(SubDocumentKind kind,
                                                            IUnknown* item) const
{
    const auto found = m_factories.find(kind);
    if (found == m_factories.end())
        return nullptr;
    return found->second->Create(item);
}
