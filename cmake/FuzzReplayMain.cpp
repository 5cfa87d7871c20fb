// Runs a fuzz entry point without libFuzzer: every file of the given folders or files, then a
// fixed number of seeded mutations of each (bit flips, truncations, insertions), so that a
// plain build still exercises the target deterministically.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

// Defined by the target that is linked with this main; its return value is ignored here.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path)
{
    // Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty input.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Makes one change in place, each of the four kinds being equally likely. On an empty input only
// the insertion does anything, which lets an emptied input grow again.
void Mutate(std::vector<std::uint8_t>& bytes, std::mt19937& rng)
{
    std::uniform_int_distribution<int> kind(0, 3);
    switch (kind(rng)) {
    case 0:
        if (!bytes.empty())
            bytes[rng() % bytes.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        break;
    case 1:
        // The new length is below the old one, so 8 bytes become 0 to 7.
        if (!bytes.empty())
            bytes.resize(rng() % bytes.size());
        break;
    case 2:
        bytes.insert(bytes.begin() + static_cast<long>(bytes.empty() ? 0 : rng() % bytes.size()),
                     static_cast<std::uint8_t>(rng()));
        break;
    default:
        if (!bytes.empty())
            bytes[rng() % bytes.size()] = static_cast<std::uint8_t>(rng());
        break;
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path arg(argv[i]);
        if (std::filesystem::is_directory(arg)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(arg))
                if (entry.is_regular_file())
                    inputs.push_back(entry.path());
        } else if (std::filesystem::exists(arg)) {
            // An argument that does not exist is skipped without a message.
            inputs.push_back(arg);
        }
    }
    // One generator serves all seeds, so the mutations of a file also depend on the files before
    // it.
    std::mt19937 rng(12345);
    int runs = 0;
    // The empty input runs even without arguments and is not counted.
    LLVMFuzzerTestOneInput(nullptr, 0);
    for (const auto& path : inputs) {
        const auto seed = ReadFile(path);
        LLVMFuzzerTestOneInput(seed.data(), seed.size());
        ++runs;
        auto bytes = seed;
        for (int i = 0; i < 500; ++i) {
            Mutate(bytes, rng);
            // Mutations build up from round to round. An input over 1 MiB starts again from its
            // seed.
            if (bytes.size() > (1u << 20))
                bytes = seed;
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++runs;
        }
    }
    // Each seed counts 501 runs, itself and 500 mutations, so two seeds print 1002.
    std::printf("%d inputs from %zu seeds ran\n", runs, inputs.size());
    return 0;
}
