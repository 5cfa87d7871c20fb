/*
 * Checks how array storage is laid out for kernels and how the operand locks behave. The first two
 * tests read elements through raw views, walkers and iterators and pin their steps and positions.
 * The third runs a table of operations that must throw and, after each one, lets a second thread
 * try to lock the same arrays. The last has two threads use the same two arrays in crossed roles,
 * so a deadlock or a write that reaches another copy shows up.
 */
#include "arraymath/MklArray.h"
#include "arraymath/MklVarargin.h"

#include "../src/MklOperandLocks.h"
#include "ArbixTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// True when another thread can take the operand locks of these arrays within a few seconds.
bool LockableElsewhere(std::vector<const CMklArrayBase*> arrays)
{
    // The flag is held by a shared pointer because the detached thread may outlive this call when
    // the wait times out.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread([arrays, done] {
        for (const CMklArrayBase* a : arrays) {
            // The lock object lives for one pass of the loop, so the arrays are probed one after
            // another.
            CMklArrayLock lock(a);
            lock.Lock();
        }
        *done = true;
    }).detach();
    // The time limit turns a lock that is still held into a false result instead of a test that
    // hangs.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!*done && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return *done;
}

void ThrowingKernel(CMklArrayBase*, const CMklArrayBase**, int, void*)
{
    throw CMklException(MklUserError, "kernel failed");
}

} // namespace

TEST(MklRawView, IncrementsFollowTheVectorRule)
{
    struct Case
    {
        const char* name;
        CMklArray array;
        int rowInc, colInc;
    };
    std::vector<Case> cases;
    // A dimension of length one gets step 0. Otherwise a row step is 1 and a column step is the
    // number of stored rows, so 2 by 3 gives 1 and 2, and its transpose swaps them to 2 and 1.
    cases.push_back({"1 by 5 row", CMklArray(1, 5, nullptr, nullptr), 0, 1});
    cases.push_back({"5 by 1 column", CMklArray(5, 1, nullptr, nullptr), 1, 0});
    cases.push_back({"2 by 3", CMklArray(2, 3, nullptr, nullptr), 1, 2});
    cases.push_back({"transposed 2 by 3", CMklArray(2, 3, nullptr, nullptr).Transpose(), 2, 1});
    cases.push_back({"1 by 1", CMklArray(1.0), 0, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMklRawView v(&c.array);
        EXPECT_EQ(v.m_nRowInc, c.rowInc);
        EXPECT_EQ(v.m_nColInc, c.colInc);
        EXPECT_NE(v.m_pDouble, nullptr);
    }
    CMklArray a = Matrix(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    // The view covers 5, 6, 8 and 9. Element takes zero-based places inside the view, so (0, 1) is
    // row 2, column 3 of the parent, which holds 6.
    CMklSubArray view = a(Span(2, 3), Span(2, 3));
    CMklRawView v(&view);
    EXPECT_EQ(v.m_pDouble[v.Element(0, 0)], 5);
    EXPECT_EQ(v.m_pDouble[v.Element(1, 1)], 9);
    EXPECT_EQ(v.m_pDouble[v.Element(0, 1)], 6);
}

TEST(MklArrayWalker, SnapshotAndIterator)
{
    CMklArray a = Matrix(3, 2, {1, 4, 2, 5, 3, 6});
    CMklArrayWalker<double> walker(&a);
    double* first = walker.Begin();
    EXPECT_EQ(walker.m_nCount, 6);
    EXPECT_EQ(first[5], 6);
    // Row 2 and column 1, both zero-based, give position 2 + 1 * 3 = 5, the last element. One more
    // row from there comes back to position 0, and a column step then adds 3.
    CMklArrayIterator<double> it(&walker, 2, 1);
    EXPECT_EQ(it.Position(), 5);
    EXPECT_EQ(*it.Address(), 6);
    it.AdvanceRows(1);
    EXPECT_EQ(it.Position(), 0);
    it.AdvanceCols(1);
    EXPECT_EQ(it.Position(), 3);
    EXPECT_FALSE(it.AtEnd());
    walker.End();

    // A walker carries lazy operations out first and widens integers for the double form.
    CMklArray i = IntMatrix(1, 3, {1, 2, 3});
    // This second holder of the integer data shows that widening for the walker leaves other
    // arrays with their integer type.
    CMklArray shared = i;
    CMklArray t = i.Transpose();
    CMklArrayWalker<double> w(&t);
    double* p = w.Begin();
    EXPECT_EQ(w.m_nRowInc, 1);
    EXPECT_EQ(w.m_nColInc, 0);
    EXPECT_EQ(p[2], 3.0);
    EXPECT_EQ(shared.GetDataType(), MklInteger);
    CMklArrayIterator<double> down(&w, 0, 0);
    down.AdvanceCols(1); // a single column: moving across leaves the walker
    EXPECT_TRUE(down.AtEnd());
}

TEST(MklLocks, OperandsCanBeLockedAfterEveryFailure)
{
    CMklArray a = Matrix(2, 2, {1, 2, 3, 4});
    CMklArray b = Matrix(1, 3, {1, 2, 3});
    CMklArray empty;
    CMklArray ints = IntMatrix(1, 2, {1, 9});
    const double re[] = {1};
    const double im[] = {1};
    CMklArray z(1, 1, re, im);
    struct Case
    {
        const char* name;
        std::function<void()> fail;
    };
    const std::vector<Case> cases = {
        {"GetAt", [&] { a.GetAt(9); }},
        {"static growth", [&] { a(5) = 1.0; }},
        {"bad view range", [&] { a(Span(0, 1), 1); }},
        {"view read out of range", [&] { CMklArray r = a(Span(1, 3), 1); }},
        {"shape mismatch", [&] { a(1, Span(1, 2)) = b; }},
        {"raw assign", [&] { a.RawAssign(&b, 0); }},
        {"empty access",
         [&] {
             // The call has to throw, so the pointer is not read afterwards.
             double* p;
             empty.AccessData(&p);
         }},
        {"change type", [&] { z.ChangeType(MklDouble); }},
        {"bad index read", [&] { CMklArray r = b(static_cast<const CMklArrayBase&>(ints)); }},
        {"bad index write", [&] { b(static_cast<const CMklArrayBase&>(ints)) = 0.0; }},
        {"kernel",
         [&] {
             const CMklArrayBase* in[] = {&b};
             a._DoCallback(ThrowingKernel, 2, 2, MklDouble, in, 1, 1, nullptr);
         }},
        {"argument", [&] { CMklVarargin v(b(1, Span(2, 4))); }},
    };
    // Probing after each case reports a lock left behind under the name of the operation that left
    // it. The cases share their arrays, so a leftover lock would also disturb the later ones.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.fail(), CMklException);
        EXPECT_TRUE(LockableElsewhere({&a, &b, &empty, &ints, &z}));
    }
}

TEST(MklLocks, TwoThreadsOnSharedBlocksInOppositeRoles)
{
    CMklArray p = Matrix(2, 2, {1, 2, 3, 4});
    CMklArray q = p;
    const CMklArray source = Matrix(1, 4, {1, 2, 3, 4});
    constexpr int kRounds = 1500;
    std::atomic<int> failures{0};
    // The marks 7 and 8 differ, and both threads write them into copies of arrays the other one
    // uses too. A write that reached shared data would change the value read back or the 2 in
    // source.
    auto worker = [&](CMklArray& mine, CMklArray& theirs, double mark) {
        for (int k = 0; k < kRounds; ++k) {
            // Opposite directions in the two threads: a lock order by role would deadlock.
            mine.RawAssign(&theirs, 1);
            CMklArray copy = theirs;
            copy(1) = mark;
            if (copy.GetAt(1).re != mark)
                ++failures;
            CMklArray local = source;
            local(2) = mark;
            if (source.GetAt(2).re != 2)
                ++failures;
            const CMklArrayBase* in[] = {&theirs};
            mine._DoCallback([](CMklArrayBase*, const CMklArrayBase**, int, void*) {}, 2, 2,
                             MklDouble, in, 1, 1, nullptr);
        }
    };
    // The thread constructor copies its arguments, so std::ref is needed to make both workers use
    // the same p and q.
    std::thread one(worker, std::ref(p), std::ref(q), 7.0);
    std::thread two(worker, std::ref(q), std::ref(p), 8.0);
    one.join();
    two.join();
    EXPECT_EQ(failures, 0);
    // The workers wrote their marks to copies of source, so it must still hold its first values.
    EXPECT_EQ(RowWise(source), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(p.Size(1), 2);
    EXPECT_EQ(q.Size(2), 2);
}
