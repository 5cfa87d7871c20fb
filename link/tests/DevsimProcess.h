#pragma once

#include <testing/ChildProcess.h>

#include <csignal>
#include <string>
#include <vector>

// The simulated device as a process of its own on a pseudo-terminal, started from the build's
// program folder. It is killed when this object goes, and with the test process if that dies.
class DevsimProcess
{
public:
    static std::string Program() { return sorvan::testing::ChildProcess::Program("devsim"); }

    // Starts "devsim --pty" with the arguments and waits for the device path it prints.
    bool Start(const std::vector<std::string>& arguments, int timeoutMs = 10000)
    {
        std::vector<std::string> words{Program(), "--pty"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        return m_process.Start(words, true, timeoutMs);
    }

    const std::string& Path() const { return m_process.FirstLine(); }
    bool Running() const { return m_process.Running(); }

    // Ends it at once, as pulling the plug would, and waits for it: the wait status, or -1
    // when it was not running.
    int Kill(int signal = SIGKILL) { return m_process.Kill(signal); }

private:
    sorvan::testing::ChildProcess m_process;
};
