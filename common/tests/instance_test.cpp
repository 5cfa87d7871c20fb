/*
 * Exercises the intrusive reference count of CInstance, the code and text of CSorvanException, and
 * the ownership rules of TInstancePtr. Test objects derived from CInstance report their own
 * deletion or expose the raw count, and CodeOf turns a thrown exception into a number to compare.
 * The deletion counters are declared ahead of the pointers, so they outlive the destructors that
 * write to them.
 */
#include "common/Instance.h"
#include "common/InstancePtr.h"
#include "common/SorvanException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Counts deletions so tests can see exactly when an object goes.
struct Tracked : CInstance
{
    explicit Tracked(std::atomic<int>* deletions) : m_deletions(deletions) {}
    ~Tracked() override { ++*m_deletions; }
    std::atomic<int>* m_deletions;
};

// Lets a test put the count into a state no correct caller reaches.
struct Forced : CInstance
{
    void SetCount(std::int32_t n) { m_nRefCount = n; }
};

// Gives the code of a CSorvanException thrown by the action, or 0 when it returns normally; other
// exception types pass through.
int CodeOf(auto&& action)
{
    try {
        action();
    } catch (const CSorvanException& e) {
        return e.GetCode();
    }
    return 0;
}

TEST(CInstanceTest, CountStartsAtZeroAndDeletesWhenReleasedToZero)
{
    std::atomic<int> deletions = 0;
    auto* obj = new Tracked(&deletions);
    EXPECT_EQ(obj->GetRefCount(), 0);
    EXPECT_EQ(obj->AddRef(), 1);
    EXPECT_EQ(obj->AddRef(), 2);
    EXPECT_EQ(obj->Release(), 1);
    EXPECT_EQ(deletions, 0);
    EXPECT_EQ(obj->Release(), 0);
    EXPECT_EQ(deletions, 1);
}

TEST(CInstanceTest, MisuseThrowsCodeTwoAndLeavesCountAlone)
{
    // The object lives on the stack with a count of 0, so Release has to throw before it changes
    // the count or deletes anything.
    Forced obj;
    EXPECT_EQ(CodeOf([&] { obj.Release(); }), CSorvanException::kReferenceCount);
    EXPECT_EQ(obj.GetRefCount(), 0);

    obj.SetCount(-1);
    EXPECT_EQ(CodeOf([&] { obj.AddRef(); }), CSorvanException::kReferenceCount);
    EXPECT_EQ(obj.GetRefCount(), -1);
    obj.SetCount(0);
}

TEST(CInstanceTest, CopyStartsUnowned)
{
    Forced a;
    a.SetCount(3);
    // A copied count of 3 would stand for references to b that nobody holds, and b could then
    // never be released to zero.
    Forced b(a);
    EXPECT_EQ(b.GetRefCount(), 0);
    a.SetCount(0);
}

TEST(CSorvanExceptionTest, CarriesItsCodeAndText)
{
    const CSorvanException e(4);
    EXPECT_EQ(e.GetCode(), 4);
    EXPECT_STREQ(e.what(), "CSorvanException code 4");
}

TEST(TInstancePtrTest, HoldsOneReferenceAndReleasesOnDestruction)
{
    std::atomic<int> deletions = 0;
    auto* obj = new Tracked(&deletions);
    {
        TInstancePtr<Tracked> p(obj);
        EXPECT_EQ(obj->GetRefCount(), 1);
        // The copy adds a reference (1 to 2), while the move below hands q's over and leaves the
        // count at 2. At the end of the block r and p give up one each and q none, hence a single
        // deletion.
        TInstancePtr<Tracked> q = p;
        EXPECT_EQ(obj->GetRefCount(), 2);
        TInstancePtr<Tracked> r = std::move(q);
        EXPECT_TRUE(q.IsNull());
        EXPECT_EQ(obj->GetRefCount(), 2);
    }
    EXPECT_EQ(deletions, 1);
}

TEST(TInstancePtrTest, SelfAssignmentKeepsTheSoleReferenceAlive)
{
    std::atomic<int> deletions = 0;
    TInstancePtr<Tracked> p(new Tracked(&deletions));
    Tracked* raw = p.get();
    // With a count of 1, releasing before adding would delete the object and then store a dangling
    // pointer. The three assignments try this by raw pointer, by const reference and by Assign.
    p = raw;
    const auto& same = p; // through a reference, as a caller's alias would
    p = same;
    p.Assign(p.get());
    EXPECT_EQ(deletions, 0);
    EXPECT_EQ(raw->GetRefCount(), 1);
}

// The old object's destructor runs after the pointer already holds the new one.
struct Observer : CInstance
{
    Observer(TInstancePtr<Observer>* watched, Observer** seen) : m_watched(watched), m_seen(seen)
    {
    }
    ~Observer() override { *m_seen = m_watched->get(); }
    TInstancePtr<Observer>* m_watched;
    Observer** m_seen;
};

TEST(TInstancePtrTest, NewObjectIsStoredBeforeTheOldOneIsReleased)
{
    TInstancePtr<Observer> p;
    Observer* seenDuringDelete = nullptr;
    p = new Observer(&p, &seenDuringDelete);
    Observer* second = new Observer(&p, &seenDuringDelete);
    p = second;
    EXPECT_EQ(seenDuringDelete, second);
    EXPECT_EQ(second->GetRefCount(), 1);
    // Clearing p here also runs the second destructor while seenDuringDelete still exists; that
    // local is declared after p and would be gone before p's own destructor ran.
    p = nullptr;
    EXPECT_EQ(seenDuringDelete, nullptr);
}

TEST(TInstancePtrTest, DereferencingEmptyThrowsCodeOne)
{
    TInstancePtr<Forced> p;
    EXPECT_EQ(CodeOf([&] { p->GetRefCount(); }), CSorvanException::kMissingObject);
    EXPECT_EQ(CodeOf([&] { (void)*p; }), CSorvanException::kMissingObject);
    EXPECT_EQ(p.get(), nullptr);
}

TEST(CInstanceTest, ConcurrentAddRefReleaseDeletesExactlyOnce)
{
    std::atomic<int> deletions = 0;
    auto* obj = new Tracked(&deletions);
    // This reference keeps the count above zero while the threads run, so no thread can delete the
    // object under another.
    TInstancePtr<Tracked> root(obj);
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                TInstancePtr<Tracked> local(obj);
                TInstancePtr<Tracked> other = local;
                EXPECT_GE(obj->GetRefCount(), 2);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    // One lost update among the threads' additions and releases would leave a count other than
    // root's 1.
    EXPECT_EQ(obj->GetRefCount(), 1);
    EXPECT_EQ(deletions, 0);
    root = nullptr;
    EXPECT_EQ(deletions, 1);
}

} // namespace
