#pragma once

#include "rindle/Rindle.h"

#include <gtest/gtest.h>

#include <string>

// Runs each test with the library started.
class StartedLibrary : public testing::Test
{
protected:
    void SetUp() override { RindleInitialize(); }
    void TearDown() override { RindleTerminate(); }
};

// The message of the run-time error that f raises ("" when it raises none).
template <class F> numrt::Error errorOf(F&& f)
{
    try {
        f();
    } catch (const numrt::Error& e) {
        return e;
    }
    ADD_FAILURE() << "no error raised";
    return numrt::Error("");
}

// A body put into a row for one test, restoring the row's own body afterwards.
template <class Id> class ScopedBodyOf
{
public:
    ScopedBodyOf(Id id, rindle::Body body)
        : m_id(id), m_previous(rindle::detail::replaceBody(id, body))
    {
    }
    ~ScopedBodyOf() { rindle::detail::replaceBody(m_id, m_previous); }
    ScopedBodyOf(const ScopedBodyOf&) = delete;
    ScopedBodyOf& operator=(const ScopedBodyOf&) = delete;

private:
    Id m_id;
    rindle::Body m_previous;
};
using ScopedBody = ScopedBodyOf<rindle::FunctionId>;
using ScopedLocalBody = ScopedBodyOf<rindle::LocalId>;
