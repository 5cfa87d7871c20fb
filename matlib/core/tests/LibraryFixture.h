#pragma once

#include "rindle/Rindle.h"

#include <gtest/gtest.h>

#include <numrt/Call.h>

#include <string>
#include <vector>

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

// The result slots of an mlx call: they start as nullptr and what the callee put there is
// freed at the end.
class Results
{
public:
    explicit Results(int count = 1) : m_slots(static_cast<std::size_t>(count), nullptr) {}
    ~Results()
    {
        for (numrt::Array* p : m_slots)
            numrt::destroyArray(p);
    }
    Results(const Results&) = delete;
    Results& operator=(const Results&) = delete;

    numrt::Array** data() { return m_slots.data(); }
    bool filled(int k) const { return m_slots[static_cast<std::size_t>(k)] != nullptr; }
    // Slot k (0-based); the empty array when the callee left it unset.
    numrt::Array operator[](int k) const
    {
        const numrt::Array* p = m_slots[static_cast<std::size_t>(k)];
        return p ? *p : numrt::Array();
    }

private:
    std::vector<numrt::Array*> m_slots;
};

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
