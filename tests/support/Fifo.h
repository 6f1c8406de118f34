#pragma once
// A named pipe for the tests of code that must never open one. Opening a
// pipe for reading waits for a writer: should the code under test open it
// anyway, the pipe's writer end is opened after a while (and when the
// object goes), so that the wait ends with an empty read and the test
// fails on what it checks instead of hanging.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace testing_support {

class Fifo {
public:
    explicit Fifo(std::string path, int releaseAfterSeconds = 10);
    ~Fifo();
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;

    const std::string& Path() const { return m_path; }
    // Whether the writer end had to be opened: something waited on the pipe.
    bool Released() const { return m_released; }

private:
    void Release();

    std::string m_path;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_done = false;
    std::atomic<bool> m_released{false};
    std::thread m_watch;
};

} // namespace testing_support
