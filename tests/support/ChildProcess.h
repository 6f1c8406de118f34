#pragma once
// A copy of the running test executable started as a child process, to run
// one test of it in a process of its own that the test may kill at any
// moment (as a user's machine kills a program).
//
// What the child prints (its standard output and error, in the order it
// writes them) is kept for the test: shown on the error stream when the
// test has failed by the time the child goes, and a sanitizer's report in
// it fails the test, as the same report in the test's own process would.

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

class ChildProcess {
public:
    // Starts this executable with `arguments`, with `environment` (name,
    // value pairs) set on top of this process's own.
    ChildProcess(const std::vector<std::string>& arguments,
                 const std::vector<std::pair<std::string, std::string>>& environment);
    // Starts the program at `program` instead.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::pair<std::string, std::string>>& environment);
    // Kills a child still running and reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    // The child's process id; -1 when it did not start.
    int Pid() const { return m_pid; }
    // Ends the child at once, as a power cut or a crash does.
    void Kill();
    // Asks the child to end (SIGTERM), as the session or kill does.
    void Terminate();
    // Waits for the child to end; its exit status, or -1 when it was killed
    // or could not be waited for. A sanitizer's report in what the child
    // printed fails the current test here.
    int Wait();
    // What the child has printed so far.
    std::string Output() const;

private:
    void Spawn(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::pair<std::string, std::string>>& environment);
    void CheckOutput();

    std::string m_program;
    int m_pid = -1;
    int m_output = -1;
    bool m_reaped = false;
    bool m_checked = false;
    int m_status = -1;
};

// Whether `output` holds a report of AddressSanitizer, LeakSanitizer,
// ThreadSanitizer or UndefinedBehaviorSanitizer.
bool HasSanitizerReport(const std::string& output);

} // namespace testing_support
