#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// The simulated device as a process of its own on a pseudo-terminal, started from the build's
// program folder. It is killed when this object goes, and with the test process if that dies.
class DevsimProcess
{
public:
    DevsimProcess() = default;
    DevsimProcess(const DevsimProcess&) = delete;
    DevsimProcess& operator=(const DevsimProcess&) = delete;
    ~DevsimProcess() { Kill(); }

    static std::string Program() { return std::string(SORVAN_BIN_DIR) + "/devsim"; }

    // Starts "devsim --pty" with the arguments and waits for the device path it prints.
    bool Start(const std::vector<std::string>& arguments, int timeoutMs = 10000)
    {
        Kill();
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            return false;
        std::vector<std::string> words{Program(), "--pty"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        const pid_t parent = getpid();
        m_pid = fork();
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(127);
            dup2(out[1], STDOUT_FILENO);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        if (m_pid < 0) {
            close(out[0]);
            return false;
        }
        m_path.clear();
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        bool done = false;
        while (!done && std::chrono::steady_clock::now() < deadline) {
            pollfd poller{out[0], POLLIN, 0};
            if (poll(&poller, 1, 50) <= 0)
                continue;
            char c = 0;
            if (read(out[0], &c, 1) != 1)
                break;
            if (c == '\n')
                done = true;
            else
                m_path.push_back(c);
        }
        close(out[0]);
        if (!done)
            Kill();
        return done;
    }

    const std::string& Path() const { return m_path; }
    bool Running() const { return m_pid > 0; }

    // Ends it at once, as pulling the plug would, and waits for it: the wait status, or -1
    // when it was not running.
    int Kill(int signal = SIGKILL)
    {
        if (m_pid <= 0)
            return -1;
        ::kill(m_pid, signal);
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
        return status;
    }

private:
    pid_t m_pid = -1;
    std::string m_path;
};
