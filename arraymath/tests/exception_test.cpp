/*
 * Checks the error type and the lock that the array code builds on. The first tests pin the
 * numbered message texts and how a function name is inserted. The rest follow the two counts of
 * the lock, holds and references, and the scope guard that puts both back when a block ends
 * normally or by an exception. Threads are used where a leftover hold would be invisible to the
 * thread that owns it.
 */
#include "arraymath/MklCriticalSection.h"
#include "arraymath/MklException.h"

#include "common/InstancePtr.h"
#include "common/SorvanException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(MklException, StringTableTextsAreExact)
{
    const char* const expected[] = {
        "Attempt to access data from an empty array.",
        "Attempt to convert compex data to double.",
        "The matrix dimensions are incorrect.",
        "Syntax error in function %s.",
        "Matrix does support vector indexing.  Use row and column to specify index.",
        "The index exceeds the matix dimensions.",
        "Attempt to convert double data to integer.",
        "Attempt to convert complex data to integer.",
        "FFT size must be a power of two.",
        "FFT not available for integer data.",
        "Integer type not supported for function %s.",
        "Internal application error in Arbix.",
        "Dimensions of the vector arguments must be the same for fucntion %s.",
        "Complex type not supported for function %s",
        "Attempt to grow a static array.  This can occur for LHS operations such as X(:).",
        "Can only use integer type arrays as indexes.",
    };
    // Ids start at 1 while the array starts at 0. The kind stays the same throughout because the
    // text depends on the id alone. Without a name, the %s stays in the text as it is.
    for (unsigned int id = 1; id <= 16; ++id) {
        SCOPED_TRACE(id);
        CMklException e(MklTypeError, id);
        EXPECT_STREQ(e.Description(), expected[id - 1]);
        EXPECT_EQ(e.GetKind(), MklTypeError);
    }
}

TEST(MklException, ConstructorsAndFormatting)
{
    EXPECT_STREQ(CMklException(MklIndexError, 6u).Description(),
                 "The index exceeds the matix dimensions.");
    EXPECT_STREQ(CMklException(MklTypeError, 11u, "find").Description(),
                 "Integer type not supported for function find.");
    EXPECT_STREQ(CMklException(MklTypeError, 13u, "mod").Description(),
                 "Dimensions of the vector arguments must be the same for fucntion mod.");
    // A "%" inside the name is text, not a directive.
    EXPECT_STREQ(CMklException(MklTypeError, 14u, "%s%n").Description(),
                 "Complex type not supported for function %s%n");
    // The u suffix matters: a plain 0 could also convert to a null text pointer. An id without a
    // text, or a null name, gives an empty description and no failure.
    EXPECT_STREQ(CMklException(MklTypeError, 0u).Description(), "");
    EXPECT_STREQ(CMklException(MklTypeError, 11u, nullptr).Description(), "");
    EXPECT_STREQ(CMklException(MklTypeError, 0u, "find").Description(), "");
    EXPECT_STREQ(CMklException(MklTypeError, 99u).Description(), "");
    EXPECT_STREQ(CMklException(MklUserError, "my own text").Description(), "my own text");

    CMklException a(MklIndexError, 3u);
    CMklException b(MklTypeError, 0u);
    // The two start with different kinds and texts, so the assignment has to carry both over.
    b = a;
    EXPECT_EQ(b.GetKind(), MklIndexError);
    EXPECT_STREQ(b.Description(), "The matrix dimensions are incorrect.");
}

TEST(MklCriticalSection, HoldCountAndReferenceRules)
{
    TInstancePtr<CMklCriticalSection> cs(new CMklCriticalSection);
    // One thread may take the lock repeatedly. Lock and Unlock both return the number of holds
    // after the call.
    EXPECT_EQ(cs->Lock(), 1);
    EXPECT_EQ(cs->Lock(), 2);
    EXPECT_EQ(cs->Unlock(), 1);
    EXPECT_EQ(cs->Unlock(), 0);
    // Unwinding to 0 with nothing held has no effect.
    EXPECT_EQ(cs->UnwindLock(0), 0);
    EXPECT_STREQ(cs->GetRuntimeClass()->m_lpszClassName, "CMklCriticalSection");

    CMklCriticalSection* raw = new CMklCriticalSection;
    try {
        // A new object has no references yet, so this throws and leaves the object usable for the
        // calls below.
        raw->Release();
        ADD_FAILURE() << "Release at count 0 must throw";
    } catch (const CSorvanException& e) {
        EXPECT_EQ(e.GetCode(), CSorvanException::kReferenceCount);
    }
    raw->AddRef();
    raw->Release(); // deletes it; the sanitizer checks no one touches the lock afterwards
}

TEST(MklCriticalSection, UnwindSectionRestoresHoldsAndReferences)
{
    TInstancePtr<CMklCriticalSection> cs(new CMklCriticalSection);
    cs->Lock();
    cs->Lock();
    {
        // The guard notes 2 holds here and takes a reference of its own. The reference count below
        // is 4: one from the pointer, one from the guard and two added. At the closing brace holds
        // go from 5 back to 2 and references from 4 to 1.
        CMklUnwindSection guard(cs.get());
        EXPECT_EQ(cs->GetHoldCount(), 2);
        cs->Lock();
        cs->Lock();
        cs->Lock();
        cs->AddRef();
        cs->AddRef();
        EXPECT_EQ(cs->GetRefCount(), 4);
    }
    EXPECT_EQ(cs->GetHoldCount(), 2);
    EXPECT_EQ(cs->GetRefCount(), 1);
    // These match the first two Lock calls. Without them the second thread further down would wait
    // forever.
    cs->Unlock();
    cs->Unlock();

    // The guard puts the lock back on the way out of a failed operation, so another thread
    // can take it afterwards.
    try {
        CMklUnwindSection guard(cs.get());
        cs->Lock();
        cs->Lock();
        // The guard is destroyed while the exception leaves the block, before the handler runs, so
        // both holds are gone by then.
        throw CMklException(MklIndexError, 6u);
    } catch (const CMklException&) {
    }
    std::atomic<bool> taken{false};
    std::thread other([&] {
        cs->Lock();
        taken = true;
        cs->Unlock();
    });
    // A hold left behind would make this join hang instead of failing a check.
    other.join();
    EXPECT_TRUE(taken);
}

TEST(MklCriticalSection, UnwindWithoutSectionThrowsCode1)
{
    // A guard without a lock may be built and destroyed; only the explicit Unwind throws.
    CMklUnwindSection guard(nullptr);
    try {
        guard.Unwind();
        ADD_FAILURE() << "Unwind without a section must throw";
    } catch (const CSorvanException& e) {
        EXPECT_EQ(e.GetCode(), CSorvanException::kMissingObject);
    }
}

TEST(MklCriticalSection, ReleaseRacesWithAddRefSafely)
{
    // Many threads taking and dropping references on one lock object: the count ends where
    // it began and the object is deleted exactly once, after the last release.
    CMklCriticalSection* cs = new CMklCriticalSection;
    // This reference keeps the count at 1 or more while the threads run, so none of their releases
    // can delete the object early.
    cs->AddRef();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([cs] {
            for (int k = 0; k < 2000; ++k) {
                // The reference is taken before the lock and dropped after it, so the object
                // outlives each hold.
                cs->AddRef();
                cs->Lock();
                cs->Unlock();
                cs->Release();
            }
        });
    for (std::thread& t : threads)
        t.join();
    // The count is read after the joins, when the 8000 pairs of AddRef and Release have cancelled
    // out.
    EXPECT_EQ(cs->GetRefCount(), 1);
    cs->Release();
}
