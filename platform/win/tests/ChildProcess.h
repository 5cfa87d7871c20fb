#pragma once

// Runs this test program again as a child process that performs one role (chosen by the
// environment variable SORVAN_WIN_CHILD, run by ChildRoleTest.Run) and talks to the parent: the
// parent writes lines to the child's standard input, the child answers on file descriptor 3
// (its standard output belongs to the test framework).
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

class ChildProcess
{
public:
    ChildProcess(const std::string& role, const std::string& argument);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    bool Started() const { return m_pid > 0; }
    // One line from the child, without the line feed; empty once it has ended.
    std::string ReadLine();
    void WriteLine(const std::string& line);
    // The exit status (as waitpid gives it) once it has ended.
    int Wait();
    void Kill();

private:
    pid_t m_pid = -1;
    int m_toChild = -1;
    int m_fromChild = -1;
};

// In a child: the role and argument, or empty when this is not a child.
std::string ChildRole();
std::string ChildArgument();
// In a child: one line to the parent.
void TellParent(const std::string& line);
// In a child: one line from the parent; empty when the parent has gone.
std::string HearParent();

inline ChildProcess::ChildProcess(const std::string& role, const std::string& argument)
{
    std::signal(SIGPIPE, SIG_IGN); // a child that died must not take the parent with it
    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0)
        return;
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 3);

    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (text.rfind("SORVAN_WIN_CHILD", 0) != 0)
            environment.push_back(text);
    }
    environment.push_back("SORVAN_WIN_CHILD=" + role);
    environment.push_back("SORVAN_WIN_CHILD_ARG=" + argument);
    std::vector<char*> envp;
    for (auto& text : environment)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=ChildRoleTest.Run";
    std::string quiet = "--gtest_brief=1";
    char* argv[] = {program.data(), filter.data(), quiet.data(), nullptr};
    if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    m_toChild = toChild[1];
    m_fromChild = fromChild[0];
}

inline ChildProcess::~ChildProcess()
{
    if (m_toChild >= 0)
        ::close(m_toChild);
    if (m_pid > 0) {
        Kill();
        Wait();
    }
    if (m_fromChild >= 0)
        ::close(m_fromChild);
}

inline std::string ChildProcess::ReadLine()
{
    std::string line;
    char c;
    for (;;) {
        const ssize_t got = ::read(m_fromChild, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || c == '\n')
            return line;
        line += c;
    }
}

inline void ChildProcess::WriteLine(const std::string& line)
{
    const std::string text = line + "\n";
    if (::write(m_toChild, text.data(), text.size()) < 0) {
        // The child has gone; the test sees that in its next read.
    }
}

inline int ChildProcess::Wait()
{
    if (m_pid <= 0)
        return -1;
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    return status;
}

inline void ChildProcess::Kill()
{
    if (m_pid > 0)
        ::kill(m_pid, SIGKILL);
}

inline std::string ChildRole()
{
    const char* role = std::getenv("SORVAN_WIN_CHILD");
    return role != nullptr ? role : "";
}

inline std::string ChildArgument()
{
    const char* argument = std::getenv("SORVAN_WIN_CHILD_ARG");
    return argument != nullptr ? argument : "";
}

inline void TellParent(const std::string& line)
{
    const std::string text = line + "\n";
    if (::write(3, text.data(), text.size()) < 0) {
        // The parent has gone; nobody is left to tell.
    }
}

inline std::string HearParent()
{
    std::string line;
    char c;
    for (;;) {
        const ssize_t got = ::read(0, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || c == '\n')
            return line;
        line += c;
    }
}
