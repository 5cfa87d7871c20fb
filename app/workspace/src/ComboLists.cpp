/*
 * Builds the choices for the test signal and averages lists, and keeps a process-wide profile that
 * holds the switch for the longer signal list. TestSignalList does not read that profile: its
 * caller passes the switch in, and MoreMeasureSignals supplies the stored value. A mutex guards
 * the profile, so it can be replaced and read from different threads.
 */
#include "workspace/ComboLists.h"

#include "mfc/Profile.h"

#include <memory>
#include <mutex>
#include <span>

namespace {

struct SignalRow
{
    const char* name;
    UINT resource;
    // A row with false here is listed only when more signals are asked for.
    bool always;
    // Smallest maxLength at which the row is offered; 0 admits any maxLength that is not negative.
    int minLength;
};

constexpr SignalRow kSignals48[] = {
    {"0.4s Sweep", 1910, false, 0},          {"0.7s Sweep", 1903, true, 0},
    {"1.4s Sweep", 1904, true, 0},           {"2.7s Sweep", 1905, true, 128},
    {"5.5s Sweep", 29, true, 256},           {"0.4s Linear Sweep", 1909, false, 0},
    {"0.7s Linear Sweep", 1900, false, 0},   {"1.4s Linear sweep", 1901, false, 0},
    {"2.7s Linear sweep", 1902, false, 128}, {"5.5s Linear sweep", 28, false, 256},
    {"0.4s White noise", 1911, false, 0},    {"0.7s White noise", 1897, false, 0},
    {"1.4s White noise", 1898, false, 0},    {"2.7s White noise", 1899, false, 128},
    {"5.5s White noise", 30, false, 256},    {"0.4s Impulse", 1913, false, 0},
    {"0.7s Impulse", 1914, false, 0},        {"1.4s Impulse", 1915, false, 0},
    {"2.7s Impulse", 1916, false, 128},      {"5.5s Impulse", 27, false, 256},
};

constexpr SignalRow kSignals96[] = {
    {"0.2s Sweep (96k)", 1933, false, 0},          {"0.3s Sweep (96k)", 1928, true, 0},
    {"0.7s Sweep (96k)", 1929, true, 0},           {"1.4s Sweep (96k)", 1930, true, 128},
    {"2.4s Sweep (96k)", 1931, true, 256},         {"0.2s Linear sweep (96k)", 1932, false, 0},
    {"0.4s Linear sweep (96k)", 1924, false, 0},   {"0.7s Linear sweep (96k)", 1925, false, 0},
    {"1.4s Linear sweep (96k)", 1926, false, 128}, {"2.7s Linear sweep (96k)", 1927, false, 256},
    {"0.2s White noise (96k)", 1934, false, 0},    {"0.4s White noise (96k)", 1920, false, 0},
    {"0.7s White noise (96k)", 1921, false, 0},    {"1.4s White noise (96k)", 1922, false, 128},
    {"2.7s White noise (96k)", 1923, false, 256},  {"0.2s Impulse (96k)", 1935, false, 0},
    {"0.4s Impulse (96k)", 1936, false, 0},        {"0.7s Impulse (96k)", 1937, false, 0},
    {"1.4s Impulse (96k)", 1938, false, 128},      {"2.7s Impulse (96k)", 1939, false, 256},
};

struct SharedProfile
{
    std::mutex lock;
    std::unique_ptr<ApplicationProfile> profile;
};

SharedProfile& Shared()
{
    static SharedProfile shared;
    return shared;
}

} // namespace

std::vector<TestSignalEntry> TestSignalList(int maxLength, bool is96k, bool moreSignals)
{
    std::vector<TestSignalEntry> list;
    // Both tables have 20 rows, which gives the two spans one type. With different row counts the
    // fixed-size spans would differ and this conditional would not compile.
    for (const SignalRow& row : is96k ? std::span(kSignals96) : std::span(kSignals48)) {
        // For 48k with maxLength 128 and no extra signals, this leaves the 0.7s, 1.4s and 2.7s
        // sweeps, as 5.5s needs 256. With extra signals 16 of the 20 rows pass, in table order.
        if ((row.always || moreSignals) && maxLength >= row.minLength)
            list.push_back({row.name, row.resource});
    }
    return list;
}

std::vector<std::string> AveragesList()
{
    return {"1", "3", "9", "18", "36", "60"};
}

void SetWorkspaceProfile(const ApplicationProfile* profile)
{
    SharedProfile& shared = Shared();
    std::lock_guard<std::mutex> lock(shared.lock);
    // Stores a copy, not the caller's pointer. Null drops the stored profile, and
    // MoreMeasureSignals then answers false.
    shared.profile = profile ? std::make_unique<ApplicationProfile>(*profile) : nullptr;
}

bool MoreMeasureSignals()
{
    SharedProfile& shared = Shared();
    // Held until the value is read, so SetWorkspaceProfile cannot destroy the profile during the
    // lookup. Without a profile or the entry the answer is false.
    std::lock_guard<std::mutex> lock(shared.lock);
    return shared.profile &&
           shared.profile->GetProfileInt("Application", "MoreMeasureSignals", 0) != 0;
}
