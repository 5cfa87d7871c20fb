#pragma once

// Whether a root is walking its tree (CRootBase::WalkTree): while it does, a child collection
// that its owner never made is passed over rather than made, so the walk binds what exists and
// adds nothing a later save would write.
class CRootBase;

bool IsWalkingTree(const CRootBase* root);

// Marks the root as walking for the life of the object (walks may nest).
class CTreeWalk
{
public:
    explicit CTreeWalk(const CRootBase* root);
    CTreeWalk(const CTreeWalk&) = delete;
    CTreeWalk& operator=(const CTreeWalk&) = delete;
    ~CTreeWalk();

private:
    const CRootBase* m_root;
};
