#pragma once

// A fresh folder for one test, removed with everything in it at the end; optionally made the
// value of an environment variable for the test's duration.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <stdlib.h>

class TempFolder
{
public:
    explicit TempFolder(const char* variable = nullptr) : m_variable(variable ? variable : "")
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "sorvan-win-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
        if (!m_variable.empty()) {
            if (const char* old = std::getenv(m_variable.c_str()))
                m_previous = old;
            ::setenv(m_variable.c_str(), m_path.c_str(), 1);
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder()
    {
        if (!m_variable.empty()) {
            if (m_previous)
                ::setenv(m_variable.c_str(), m_previous->c_str(), 1);
            else
                ::unsetenv(m_variable.c_str());
        }
        std::error_code error;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, error);
    }

    const std::string& Path() const { return m_path; }

private:
    std::string m_variable;
    std::string m_path;
    std::optional<std::string> m_previous;
};
