#pragma once

// A fresh folder for one test (or one benchmark), removed with everything in it when the object
// goes; each named environment variable points at it meanwhile and gets its old value back after.
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <stdlib.h>

namespace sorvan::testing {

class TempFolder
{
public:
    explicit TempFolder(std::string_view prefix = "sorvan-test",
                        std::initializer_list<const char*> variables = {})
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        // Every caller writes into the folder at once: without it nothing the test checks means
        // anything, so this is an error rather than an empty path.
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary folder from " + pattern);
        m_path = pattern;
        for (const char* name : variables) {
            const char* old = std::getenv(name);
            m_previous.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            ::setenv(name, pattern.c_str(), 1);
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder()
    {
        for (auto it = m_previous.rbegin(); it != m_previous.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

    const std::filesystem::path& Path() const { return m_path; }
    std::string Text() const { return m_path.string(); }
    std::string File(std::string_view name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_previous;
};

} // namespace sorvan::testing
