/*
 * Exercises the module's COM entry points: class factories, the rule for unloading, registration,
 * and the UseTypeLibNames switch read from the registry. Factories make roots through a creator
 * that the test sets, and a factory, a root or a server lock each keep DllCanUnloadNow at S_FALSE.
 * The creator, the lock count and the cached switch outlive a single call, so the tests put them
 * back to a known state around their checks.
 */
#include "pelmo/PelmoModule.h"
#include "pelmo/TypeLib.h"

#include "win/Registry.h"

#include <testing/TempFolder.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include <unistd.h>

namespace {

// A creatable object that counts in the module lock while it lives.
class CLockingRoot final : public IUnknown
{
public:
    CLockingRoot() { PelmoModuleLock(); }
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!IsEqualIID(riid, IID_IUnknown)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_nRefs; }
    ULONG Release() override
    {
        const ULONG count = --m_nRefs;
        if (count == 0)
            delete this;
        return count;
    }
    static HRESULT Create(REFIID riid, void** object)
    {
        auto* root = new CLockingRoot();
        // Keeps the root alive across QueryInterface. On success the count goes 1, 2, 1 and the
        // caller owns the rest; on a refused interface it goes 1, 0, so the root is deleted and
        // its module lock returned.
        root->AddRef();
        const HRESULT hr = root->QueryInterface(riid, object);
        root->Release();
        return hr;
    }

private:
    // Private, so the object can live only on the heap and end through Release.
    ~CLockingRoot() { PelmoModuleUnlock(); }
    // Starts at zero, unlike an object that is born with a reference; Create must call AddRef
    // before anything can call Release.
    std::atomic<ULONG> m_nRefs{0};
};

TEST(PelmoModule, ClassFactoriesAndUnloadRule)
{
    // A non-null start value proves that the failing call itself clears the pointer.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(DllGetClassObject(IID_IProject, IID_IClassFactory, &object),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(DllGetClassObject(CLSID_Project, IID_IClassFactory, nullptr), E_POINTER);

    // The S_FALSE checks below prove something only if no lock is held at this point, so the test
    // stops here otherwise.
    ASSERT_EQ(DllCanUnloadNow(), S_OK);
    ASSERT_EQ(SetRootInstanceCreator(CLSID_Project, &CLockingRoot::Create), S_OK);
    // An interface id is not one of the module's classes, so no creator can be attached to it.
    EXPECT_EQ(SetRootInstanceCreator(IID_IProject, &CLockingRoot::Create), E_INVALIDARG);

    IClassFactory* factory = nullptr;
    ASSERT_EQ(
        DllGetClassObject(CLSID_Project, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
        S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "a factory held from outside";

    // Any non-null outer object asks for aggregation; the factory itself is at hand for the part.
    IUnknown* outer = factory;
    object = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);

    IUnknown* root = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&root)),
              S_OK);
    // With the factory gone, the lock taken in the root's constructor is what still holds the
    // module.
    factory->Release();
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "one root alive";
    root->Release();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);

    ASSERT_EQ(
        DllGetClassObject(CLSID_Project, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
        S_OK);
    // The server lock belongs to the module and not to this factory. It outlasts the Release
    // below, and a second factory can undo it.
    factory->LockServer(TRUE);
    factory->Release();
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "a server lock";
    ASSERT_EQ(
        DllGetClassObject(CLSID_Project, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
        S_OK);
    factory->LockServer(FALSE);
    factory->Release();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);

    // Without an instance creator the class is not available.
    ASSERT_EQ(DllGetClassObject(CLSID_Specifications, IID_IClassFactory,
                                reinterpret_cast<void**>(&factory)),
              S_OK);
    // The factory itself was handed out without complaint; the lack of a creator shows up only
    // when an instance is asked for.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, &object), CLASS_E_CLASSNOTAVAILABLE);
    factory->Release();
    // The creator would otherwise stay set for tests that run later in the same process.
    SetRootInstanceCreator(CLSID_Project, nullptr);
}

TEST(PelmoModule, RegistrationEntersBothClassesOnce)
{
    ASSERT_EQ(DllRegisterServer(), S_OK);
    // Registering again over existing entries must succeed as well.
    ASSERT_EQ(DllRegisterServer(), S_OK);
    com::ClassEntry entry;
    ASSERT_TRUE(com::FindClass(CLSID_Project, &entry));
    EXPECT_EQ(entry.progId, u"Pelmo-Dev.Project.1");
    EXPECT_EQ(entry.versionIndependentProgId, u"Pelmo-Dev.Project");
    EXPECT_EQ(entry.description, u"Project Class");
    ASSERT_TRUE(com::FindClass(CLSID_Specifications, &entry));
    EXPECT_EQ(entry.progId, u"Pelmo-Dev.Specifications.1");
    CLSID found{};
    EXPECT_EQ(CLSIDFromProgID(u"Pelmo-Dev.Specifications", &found), S_OK);
    EXPECT_TRUE(IsEqualCLSID(found, CLSID_Specifications));
    // Registrations are not counted: one call undoes both of the above.
    EXPECT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_FALSE(com::FindClass(CLSID_Project, &entry));
}

class UseTypeLibNamesTest : public testing::Test
{
protected:
    // The switch is remembered across calls, so it is forgotten before the test and again after
    // it. Otherwise an answer read under this test's settings could reach another test.
    void SetUp() override { ResetUseTypeLibNamesCache(); }
    void TearDown() override { ResetUseTypeLibNamesCache(); }
    const sorvan::testing::TempFolder m_config{"pelmo-config", {"XDG_CONFIG_HOME"}};
    const std::filesystem::path m_folder = m_config.Path();
};

TEST_F(UseTypeLibNamesTest, OnOnlyForADwordOne)
{
    EXPECT_FALSE(GetUseTypeLibNames()) << "no key at all";
    CRegKey key;
    EXPECT_EQ(key.Open(HKEY_CURRENT_USER, "Software\\Tavo\\Pelmo", KEY_READ), ERROR_SUCCESS)
        << "reading the switch creates the key";

    // The value must have both the dword type and the number 1. The last two cases hold a 1 in
    // another type and must read as off.
    const struct
    {
        const char* what;
        std::function<void(CRegKey&)> write;
        bool on;
    } cases[] = {
        {"dword 1", [](CRegKey& k) { k.SetDWORDValue("UseTypeLibNames", 1); }, true},
        {"dword 2", [](CRegKey& k) { k.SetDWORDValue("UseTypeLibNames", 2); }, false},
        {"string 1", [](CRegKey& k) { k.SetStringValue("UseTypeLibNames", "1"); }, false},
        {"binary 1",
         [](CRegKey& k) {
             // These are the bytes of a little-endian dword 1, so the stored type is all that
             // tells this case from the first.
             const BYTE one[4] = {1, 0, 0, 0};
             k.SetBinaryValue("UseTypeLibNames", one, 4);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CRegKey writable;
        ASSERT_EQ(writable.Create(HKEY_CURRENT_USER, "Software\\Tavo\\Pelmo"), ERROR_SUCCESS);
        // Starts the case without the value of the one before. The result is ignored because the
        // first round may find nothing to delete.
        writable.DeleteValue("UseTypeLibNames");
        c.write(writable);
        writable.Close();
        // Without this the answer cached before the loop, false, would come back and the first
        // case would fail.
        ResetUseTypeLibNamesCache();
        EXPECT_EQ(GetUseTypeLibNames(), c.on);
    }
    // Read once: a later change is not seen until the cache is forgotten.
    CRegKey writable;
    ASSERT_EQ(writable.Create(HKEY_CURRENT_USER, "Software\\Tavo\\Pelmo"), ERROR_SUCCESS);
    writable.SetDWORDValue("UseTypeLibNames", 1);
    writable.Close();
    // The binary case left false in the cache, and it still wins over the dword 1 just written.
    EXPECT_FALSE(GetUseTypeLibNames());
}

} // namespace
