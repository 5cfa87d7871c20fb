#pragma once

// A program of the build started as a child process (the simulated device on a pseudo-terminal,
// the program itself). It is killed when this object goes, and with the test process if that
// dies.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sorvan::testing {

class ChildProcess
{
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { Kill(); }

    static std::string Program(const std::string& name)
    {
        return std::string(SORVAN_BIN_DIR) + "/" + name;
    }

    // Starts the program; with `firstLine` waits for the first line it prints and keeps it.
    // With `errorFile` the program's standard error goes to that file.
    bool Start(const std::vector<std::string>& words, bool firstLine = false,
               int timeoutMs = 10000, const std::string& errorFile = {})
    {
        Kill();
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            return false;
        std::vector<std::string> copy = words;
        std::vector<char*> argv;
        for (std::string& word : copy)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        const pid_t parent = getpid();
        m_pid = fork();
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(127);
            if (firstLine)
                dup2(out[1], STDOUT_FILENO);
            if (!errorFile.empty()) {
                const int err = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (err >= 0)
                    dup2(err, STDERR_FILENO);
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        if (m_pid < 0) {
            close(out[0]);
            return false;
        }
        m_line.clear();
        bool done = !firstLine;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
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
                m_line.push_back(c);
        }
        close(out[0]);
        if (!done)
            Kill();
        return done;
    }

    const std::string& FirstLine() const { return m_line; }
    pid_t Pid() const { return m_pid; }
    bool Running() const { return m_pid > 0; }
    void Signal(int signal) const
    {
        if (m_pid > 0)
            ::kill(m_pid, signal);
    }

    // The wait status once it has ended within the time, else -1 (still running).
    int Wait(int timeoutMs)
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (m_pid > 0) {
            int status = 0;
            const pid_t got = waitpid(m_pid, &status, WNOHANG);
            if (got == m_pid) {
                m_pid = -1;
                return status;
            }
            if (got < 0 && errno != EINTR)
                return -1;
            if (std::chrono::steady_clock::now() >= deadline)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    int Kill(int signal = SIGKILL)
    {
        if (m_pid <= 0)
            return -1;
        ::kill(m_pid, SIGCONT);
        ::kill(m_pid, signal);
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
        return status;
    }

private:
    pid_t m_pid = -1;
    std::string m_line;
};

} // namespace sorvan::testing
