#pragma once

// The streams of a compound file as an independent reader (python3-olefile) lists them, so that
// tests can show our files open outside the program.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sorvan::testing {

// Each stream's path, storages joined by "/"; nullopt when no interpreter has the reader.
inline std::optional<std::vector<std::string>> StreamsByOlefile(const std::filesystem::path& path)
{
    // The system's interpreter, where the Debian package installs the reader.
    std::string python;
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
        if (std::system(
                (std::string(candidate) + " -c 'import olefile' >/dev/null 2>&1").c_str()) == 0) {
            python = candidate;
            break;
        }
    }
    if (python.empty())
        return std::nullopt;
    const std::string command = python +
                                " -c 'import olefile,sys; f=olefile.OleFileIO(sys.argv[1]); "
                                "print(\"\\n\".join(\"/\".join(e) for e in f.listdir()))' '" +
                                path.string() + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return std::nullopt;
    std::vector<std::string> streams;
    std::array<char, 512> line{};
    while (fgets(line.data(), static_cast<int>(line.size()), pipe.get())) {
        std::string text(line.data());
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        streams.push_back(text);
    }
    return streams;
}

} // namespace sorvan::testing
