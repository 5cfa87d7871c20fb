#pragma once

#include <numrt/Array.h>
#include <numrt/Call.h>
#include <numrt/Error.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

// Loads a module from the module folder, as the run time does, and calls its entry points.
class Module
{
public:
    using Entry = void (*)(int, numrt::Array*[], int, const numrt::Array*[]);

    explicit Module(const std::string& name)
        : m_handle(dlopen((std::string(SORVAN_BIN_DIR) + "/" + name + ".so").c_str(),
                          RTLD_NOW | RTLD_LOCAL))
    {
    }
    ~Module()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    bool loaded() const { return m_handle != nullptr; }
    void* symbol(const char* name) const { return m_handle ? dlsym(m_handle, name) : nullptr; }

    // Runs mexFunction; returns plhs (one slot at least).
    std::vector<numrt::Array> call(int nlhs, const std::vector<numrt::Array>& inputs) const
    {
        auto entry = reinterpret_cast<Entry>(symbol("mexFunction"));
        EXPECT_NE(entry, nullptr);
        std::vector<const numrt::Array*> prhs;
        for (const auto& input : inputs)
            prhs.push_back(&input);
        // The module puts new arrays into the slots; they are ours to free on every path.
        std::vector<numrt::Array*> plhs(static_cast<std::size_t>(std::max(1, nlhs)), nullptr);
        try {
            entry(nlhs, plhs.data(), static_cast<int>(prhs.size()), prhs.data());
        } catch (...) {
            for (numrt::Array* p : plhs)
                numrt::destroyArray(p);
            throw;
        }
        std::vector<numrt::Array> results;
        for (numrt::Array* p : plhs) {
            results.push_back(p ? *p : numrt::Array());
            numrt::destroyArray(p);
        }
        return results;
    }

    // The message of the error a call raises, "" when none.
    std::string errorOf(int nlhs, const std::vector<numrt::Array>& inputs) const
    {
        try {
            call(nlhs, inputs);
        } catch (const numrt::Error& e) {
            return e.message();
        }
        return "";
    }

private:
    void* m_handle;
};

inline numrt::Array column(std::initializer_list<double> values)
{
    numrt::Array a(numrt::ClassId::Double, {static_cast<int>(values.size()), 1});
    double* p = values.size() ? a.mutableRealData() : nullptr;
    for (double v : values)
        *p++ = v;
    return a;
}
