#include "tests/support/Fifo.h"

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {

Fifo::Fifo(std::string path, int releaseAfterSeconds) : m_path(std::move(path))
{
    ::mkfifo(m_path.c_str(), 0600);
    m_watch = std::thread([this, releaseAfterSeconds] {
        std::unique_lock<std::mutex> hold(m_lock);
        if (m_wake.wait_for(hold, std::chrono::seconds(releaseAfterSeconds), [this] { return m_done; }))
            return;
        while (!m_done) {
            hold.unlock();
            Release();
            hold.lock();
            m_wake.wait_for(hold, std::chrono::milliseconds(100), [this] { return m_done; });
        }
    });
}

Fifo::~Fifo()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_done = true;
    }
    m_wake.notify_all();
    m_watch.join();
    ::unlink(m_path.c_str());
}

void Fifo::Release()
{
    // Succeeds only while a reader has the pipe open (or waits in its
    // open); the reader reads the end of the data once the writer closes.
    const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    m_released = true;
    ::usleep(50 * 1000);
    ::close(fd);
}

} // namespace testing_support
