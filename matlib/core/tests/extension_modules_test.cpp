/*
 * Calls the module entry points in a started library and checks results, error context and the
 * lifetime of global variables. Each test builds its own inputs and shares only the fixture's
 * running library.
 */
#include "LibraryFixture.h"

namespace {

using ExtensionModules = StartedLibrary;

numrt::Array column(std::initializer_list<double> values)
{
    numrt::Array a(numrt::ClassId::Double, {static_cast<int>(values.size()), 1});
    double* p = a.mutableRealData();
    for (double v : values)
        *p++ = v;
    return a;
}

TEST_F(ExtensionModules, TheStubExecutesTheModuleOfItsName)
{
    const numrt::Array Rxx = column({2, 1}), Rxy = column({3, 3}), N(1.0);
    // The values fit the system [2 1; 1 2] x = [3; 3], solved by x = [1; 1]. With N = 1 below,
    // only 2 x = 3 remains, hence 1.5.
    const numrt::Array x = mlfNKestrin(1, {}, &Rxx, &Rxy, nullptr);
    EXPECT_EQ(x.dims(), (numrt::Dims{2, 1}));
    EXPECT_EQ(x.value(1), 1.0);
    EXPECT_EQ(x.value(2), 1.0);
    numrt::Array slot;
    mlfKestrin({&slot}, &Rxx, &Rxy, &N, nullptr);
    EXPECT_EQ(slot.numel(), 1);
    EXPECT_EQ(slot.value(1), 1.5);
}

TEST_F(ExtensionModules, StubsLeaveTheCountsToTheModule)
{
    const numrt::Array Rxx = column({2, 1}), Rxy = column({3, 3});
    const numrt::Array* prhs[] = {&Rxx, &Rxy};
    Results plhs(2);
    const numrt::Error e = errorOf([&] { mlxKestrin(2, plhs.data(), 2, prhs); });
    EXPECT_EQ(e.message(), "incorrect input/output arguments");
    ASSERT_EQ(e.context().size(), 1u);
    EXPECT_EQ(e.context()[0].source, "Kestrin");
    EXPECT_EQ(e.context()[0].line, 0);
}

TEST_F(ExtensionModules, GlobalVariablesLiveFromStartToStop)
{
    EXPECT_TRUE(rindle::globalVariable("OPT_GLOBAL").isEmpty());
    rindle::globalVariable("verbose") = numrt::Array(1.0);
    EXPECT_EQ(rindle::globalVariable("verbose").value(1), 1.0);
    // The stored 1.0 must not survive a stop and start: the name is still known afterwards, but
    // its value is empty again.
    RindleTerminate();
    RindleInitialize();
    EXPECT_TRUE(rindle::globalVariable("verbose").isEmpty());
    EXPECT_NE(errorOf([] { rindle::globalVariable("other"); }).message(), "");
}

} // namespace
