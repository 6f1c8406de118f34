/*
 * Starts a program with posix_spawn, its two output streams going to one memory file, and follows
 * it until it is reaped. Both constructors end in Spawn, which sets m_pid only on success;
 * signalling and waiting do nothing without it. The first Wait reaps the child, keeps its status
 * and searches the output for sanitizer reports, so later calls only return the kept status.
 */
#include "tests/support/ChildProcess.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

extern char** environ;

namespace testing_support {

namespace {

// How much of a child's output a failure shows: its end, where a report or
// the last words before a fault are.
constexpr size_t kShownOutput = 64 * 1024;

// With 70000 bytes of output, the last 65536 are shown after a note that 4464 came before.
std::string Tail(const std::string& output)
{
    if (output.size() <= kShownOutput)
        return output;
    return "[... " + std::to_string(output.size() - kShownOutput) + " bytes before ...]\n" +
           output.substr(output.size() - kShownOutput);
}

} // namespace

bool HasSanitizerReport(const std::string& output)
{
    // The first lines of the sanitizers' reports; UndefinedBehaviorSanitizer
    // starts each with the place and "runtime error:".
    for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "WARNING: ThreadSanitizer",
                             "ERROR: ThreadSanitizer", ": runtime error: ", "SUMMARY: UndefinedBehaviorSanitizer"}) {
        if (output.find(mark) != std::string::npos)
            return true;
    }
    return false;
}

ChildProcess::ChildProcess(const std::vector<std::string>& arguments,
                           const std::vector<std::pair<std::string, std::string>>& environment)
{
    char self[4096] = {};
    // readlink writes no terminator: the byte held back stays zero and ends the path. If it fails,
    // nothing is spawned and Started() is false.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0)
        Spawn(self, arguments, environment);
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::pair<std::string, std::string>>& environment)
{
    Spawn(program, arguments, environment);
}

void ChildProcess::Spawn(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::pair<std::string, std::string>>& environment)
{
    std::vector<std::string> texts{program};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    // The pointers lead into the strings of `texts`, so they are taken only once that vector has
    // stopped growing.
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    std::vector<std::string> variables;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        bool replaced = false;
        // The "=" is part of the comparison, so that replacing PATH leaves a variable such as
        // PATHS alone.
        for (const auto& [name, value] : environment)
            replaced = replaced || variable.rfind(name + "=", 0) == 0;
        if (!replaced)
            variables.push_back(variable);
    }
    for (const auto& [name, value] : environment)
        variables.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    // The child's own output would only interleave with this test's: it is
    // kept in a file in memory of its own, which no other process sees.
    m_program = program;
    m_output = memfd_create("child output", MFD_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both streams are duplicates of one descriptor and share its file position, so neither
    // overwrites the other. The duplicates stay open across exec, while the original closes.
    // Without the memory file the output is discarded and Output() is empty.
    for (int stream : {STDOUT_FILENO, STDERR_FILENO}) {
        if (m_output >= 0)
            posix_spawn_file_actions_adddup2(&actions, m_output, stream);
        else
            posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0)
        m_pid = pid;
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess()
{
    // The kill comes first, or the wait could last as long as the child runs. Wait may itself fail
    // the test, so HasFailure is asked after it; output with a report is left out here because
    // that failure already shows it.
    Kill();
    Wait();
    const std::string output = Output();
    if (::testing::Test::HasFailure() && !output.empty() && !HasSanitizerReport(output))
        std::fprintf(stderr, "--- what the child %s printed ---\n%s\n--- end of the child's output ---\n",
                     m_program.c_str(), Tail(output).c_str());
    if (m_output >= 0)
        close(m_output);
}

std::string ChildProcess::Output() const
{
    std::string output;
    struct stat status {};
    if (m_output < 0 || fstat(m_output, &status) != 0 || status.st_size <= 0)
        return output;
    output.resize(static_cast<size_t>(status.st_size));
    size_t got = 0;
    while (got < output.size()) {
        // pread leaves the file position alone. The child writes at that same shared position, so
        // a plain read would disturb where its next output lands.
        const ssize_t read = pread(m_output, output.data() + got, output.size() - got, static_cast<off_t>(got));
        if (read <= 0)
            break;
        got += static_cast<size_t>(read);
    }
    output.resize(got);
    return output;
}

void ChildProcess::CheckOutput()
{
    if (m_checked)
        return;
    m_checked = true;
    const std::string output = Output();
    if (HasSanitizerReport(output))
        ADD_FAILURE() << "the child " << m_program << " reported a fault of a sanitizer:\n" << Tail(output);
}

void ChildProcess::Kill()
{
    // Once reaped, the process id may belong to another process, so no signal is sent. Until then
    // an ended child still holds its id.
    if (m_pid > 0 && !m_reaped)
        kill(m_pid, SIGKILL);
}

void ChildProcess::Terminate()
{
    if (m_pid > 0 && !m_reaped)
        kill(m_pid, SIGTERM);
}

int ChildProcess::Wait()
{
    if (m_pid <= 0)
        return -1;
    if (!m_reaped) {
        int status = 0;
        // A child that exits with 3 gives 3; one ended by a signal gives -1.
        if (waitpid(m_pid, &status, 0) == m_pid)
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        m_reaped = true;
        CheckOutput();
    }
    return m_status;
}

} // namespace testing_support
