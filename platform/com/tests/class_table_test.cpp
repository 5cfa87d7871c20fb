/*
 * Registers one test class and creates objects from it by class id and by program id, then checks
 * refusals, server locks and per-thread initialisation. A creation request goes from the class
 * table to GetTestClassObject, on to the static factory and finally to CreateTestItem. The fixture
 * registers before each of its tests and unregisters after it, so the table and the factory's
 * reference count start afresh.
 */
#include "com/ClassTable.h"

#include "TestObjects.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using com::ComPtr;

constexpr CLSID kTestClass{
    0xAE4045FE, 0x5E8A, 0x48C6, {0xBD, 0x0A, 0x62, 0x39, 0x0B, 0x58, 0xEB, 0x09}};

std::atomic<LONG> g_serverLocks{0};

// The local pointer drops its reference on return, so a successful QueryInterface leaves the
// caller as the owner and a failed one leaves no object behind.
HRESULT CreateTestItem(REFIID riid, void** object)
{
    ComPtr<ITestItem> item(new TestItem(u"Created"));
    return item->QueryInterface(riid, object);
}

com::ClassFactory g_factory(&CreateTestItem, &g_serverLocks);

HRESULT GetTestClassObject(REFCLSID clsid, REFIID riid, void** object)
{
    if (!IsEqualCLSID(clsid, kTestClass)) {
        *object = nullptr;
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return g_factory.QueryInterface(riid, object);
}

class ClassTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(com::RegisterClass({kTestClass, u"Test-Dev.Item.1", u"Test-Dev.Item",
                                      u"Item Class", &GetTestClassObject}),
                  S_OK);
    }
    void TearDown() override
    {
        com::UnregisterClass(kTestClass);
        // Pointers local to the test body are gone by now, so a count above zero means that a test
        // or the table kept a factory reference.
        EXPECT_EQ(g_factory.References(), 0u);
    }
};

TEST_F(ClassTableTest, CreatesByClassIdAndProgId)
{
    ComPtr<ITestItem> item;
    ASSERT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_ALL, ITestItem::iid, item.PutVoid()),
              S_OK);
    com::ComBstr name;
    item->get_Name(name.Put());
    EXPECT_EQ(name.View(), u"Created");

    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"Test-Dev.Item", &clsid), S_OK);
    ComPtr<IDispatch> byName;
    EXPECT_EQ(
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, byName.PutVoid()),
        S_OK);
    EXPECT_EQ(OleRun(byName), S_OK);
}

TEST_F(ClassTableTest, RefusalsLeaveNullOutPointers)
{
    // A non-null start value shows that the refused call itself wrote null.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(GUID_NULL, nullptr, CLSCTX_ALL, IID_IUnknown, &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);

    ComPtr<ITestItem> outer(new TestItem(u"Outer"));
    object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(kTestClass, outer, CLSCTX_ALL, IID_IUnknown, &object),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);

    object = reinterpret_cast<void*>(1);
    // The interface is asked of the created item, not of its factory, so IClassFactory is refused.
    EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_ALL, IID_IClassFactory, &object),
              E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);

    // Only in-process servers exist here.
    EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &object),
              REGDB_E_CLASSNOTREG);
}

TEST_F(ClassTableTest, FactoryLocksCountInTheServer)
{
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(kTestClass, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               factory.PutVoid()),
              S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(g_serverLocks.load(), 1);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(g_serverLocks.load(), 0);
}

TEST(ComInitialize, CountsPerThread)
{
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    // The thread is already initialised, so this call only adds to its count and answers S_FALSE,
    // though it names another threading model.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    HRESULT elsewhere = E_FAIL;
    std::thread([&] {
        elsewhere = OleInitialize(nullptr);
        OleUninitialize();
    }).join();
    EXPECT_EQ(elsewhere, S_OK);
    // Two calls balance the two initialisations, and the S_OK that follows shows the count is back
    // at zero.
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    CoUninitialize();
}

} // namespace
