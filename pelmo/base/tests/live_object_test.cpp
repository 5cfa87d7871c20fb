/*
 * Checks the reference count of CLiveObject through a small COM object that forwards AddRef and
 * Release to it. Eight threads raise and lower the count together, then one more thread drops the
 * last reference. A static counter in the final-release hook shows how often the hook ran, and the
 * module lock count shows that the object held one lock while it lived.
 */
#include "pelmo/LiveObject.h"
#include "pelmo/PelmoModule.h"

#include "com/Unknown.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

class CCountedObject final : public IUnknown, public CLiveObject
{
public:
    // Static, so the test can still read it after the last Release.
    static inline std::atomic<int> s_finalReleases{0};

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!IsEqualIID(riid, IID_IUnknown)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return AddReference(); }
    ULONG Release() override { return ReleaseReference(); }

private:
    void FinalRelease() override
    {
        ++s_finalReleases;
        // The save of a final release hands the object to others for a moment.
        IUnknown* self = nullptr;
        // Lifts the count again and drops it to zero a second time while the hook is still
        // running. A base that answered this nested zero would run the hook twice, and the counter
        // would end at 2.
        QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&self));
        self->Release();
    }
};

TEST(LiveObject, CountStaysExactAcrossThreadsAndFinalReleaseRunsOnce)
{
    const LONG locksBefore = PelmoModuleLockCount();
    CCountedObject::s_finalReleases = 0;
    auto* object = new CCountedObject();
    object->AddRef();
    EXPECT_EQ(PelmoModuleLockCount(), locksBefore + 1);

    std::vector<std::thread> threads;
    // The 160000 pairs cancel out. The reference taken above keeps the object alive throughout, so
    // no thread can reach zero.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([object] {
            for (int i = 0; i < 20000; ++i) {
                object->AddRef();
                object->Release();
            }
        });
    for (std::thread& t : threads)
        t.join();
    // The test's own reference plus this one gives 2, so a single lost update in the threads would
    // show here.
    EXPECT_EQ(object->AddRef(), 2u);
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_EQ(CCountedObject::s_finalReleases, 0);

    // The last reference dropped on another thread.
    std::thread last([object] { object->Release(); });
    last.join();
    EXPECT_EQ(CCountedObject::s_finalReleases, 1);
    EXPECT_EQ(PelmoModuleLockCount(), locksBefore);
}

} // namespace
