#pragma once

// Saves killed midway: a child process makes new contents and saves them onto a file, and is
// killed at moments spread over the whole save (from before the new file is created to after
// it was put in place). After every kill the file must hold either what it held before or the
// whole new contents.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sorvan::testing {

// Makes the contents of value `next` in the child and answers the save of them (true when it
// succeeded). It runs in the child only.
using PrepareSave = std::function<std::function<bool()>(long next)>;

struct KillRounds
{
    int kept = 0;     // rounds that left the old contents
    int replaced = 0; // rounds that left the new ones
};

// One child, killed `delay` after it starts saving, or with `afterSave` once the save ended
// (then the save must have succeeded). False when the child did not run as planned.
inline bool KillChildDuringSave(const PrepareSave& prepare, long next,
                                std::chrono::nanoseconds delay, bool afterSave)
{
    int ready[2];
    if (pipe(ready) != 0)
        return false;
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        close(ready[0]);
        const std::function<bool()> save = prepare(next);
        const char go = 'g';
        if (write(ready[1], &go, 1) != 1)
            _exit(1);
        const char done = save() ? 'd' : 'f';
        if (write(ready[1], &done, 1) != 1)
            _exit(1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    bool ok = true;
    char go = 0;
    if (read(ready[0], &go, 1) != 1)
        ok = false;
    if (ok && afterSave) {
        char done = 0;
        ok = read(ready[0], &done, 1) == 1 && done == 'd';
        EXPECT_TRUE(ok) << "the save did not succeed";
    } else if (ok) {
        std::this_thread::sleep_for(delay);
    }
    close(ready[0]);
    kill(pid, SIGKILL);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    EXPECT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself: " << status;
    return ok && WIFSIGNALED(status);
}

// `rounds` kills spread from at once to past `saveDuration` (the time one whole save takes
// here); the last four only once the save is done. `valueOfFile` reads the file (-1 when it
// does not open or is inconsistent); `current` is what it holds at the start.
inline KillRounds KillSavesAtSpreadMoments(int rounds, std::chrono::nanoseconds saveDuration,
                                           long current, const PrepareSave& prepare,
                                           const std::function<long()>& valueOfFile)
{
    KillRounds counts;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        const long next = 100 + round;
        const bool afterSave = round >= rounds - 4;
        if (!KillChildDuringSave(prepare, next, saveDuration * round * 3 / (rounds * 2),
                                 afterSave)) {
            ADD_FAILURE() << "the child did not run";
            return counts;
        }
        const long found = valueOfFile();
        if (found != current && found != next) {
            ADD_FAILURE() << "the file holds " << found << ", expected " << current << " or "
                          << next;
            return counts;
        }
        (found == next ? counts.replaced : counts.kept) += 1;
        current = found;
    }
    return counts;
}

} // namespace sorvan::testing
