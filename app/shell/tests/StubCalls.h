/*
 * Lets a test script and inspect calls made by name: the test fills handlers first, the code under
 * test goes through Call, and Named returns one function's records in call order.
 */
#pragma once

// Rindle with chosen functions replaced: each call is recorded with its inputs; a replaced
// function answers through its handler, the others run in Rindle itself.
#include "shell/RindleCalls.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class StubCalls : public CRindleCalls
{
public:
    using Handler = std::function<std::vector<numrt::Array>(const std::vector<numrt::Array>&)>;
    struct Record
    {
        std::string name;
        std::vector<numrt::Array> inputs;
    };

    std::vector<numrt::Array> Call(const std::string& name, int nargout,
                                   const std::vector<numrt::Array>& inputs) override
    {
        // The handler is copied under the lock but run after its release, so it may itself use
        // Call or Named.
        Handler handler;
        {
            std::lock_guard lock(m_mutex);
            records.push_back({name, inputs});
            const auto it = handlers.find(name);
            if (it != handlers.end())
                handler = it->second;
        }
        if (!handler)
            return CRindleCalls::Call(name, nargout, inputs);
        std::vector<numrt::Array> r = handler(inputs);
        // The result is fitted to the outputs asked for, at least one: a single array for nargout
        // 3 gains two default ones.
        r.resize(static_cast<std::size_t>(nargout < 1 ? 1 : nargout));
        return r;
    }
    std::vector<Record> Named(const std::string& name)
    {
        std::lock_guard lock(m_mutex);
        std::vector<Record> out;
        for (const Record& r : records)
            if (r.name == name)
                out.push_back(r);
        return out;
    }

    std::map<std::string, Handler> handlers;
    std::vector<Record> records;

private:
    std::mutex m_mutex;
};
