#pragma once
// Memory that ends right before an inaccessible page: bytes placed at its
// end cannot be read or written past without a fault, whatever the code
// that touches them was built with (a library without the sanitizers'
// instrumentation among them).

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace test_support {

class GuardedBytes {
public:
    // Room for `capacity` bytes before the guard page.
    explicit GuardedBytes(size_t capacity)
    {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        m_usable = (capacity + page - 1) / page * page;
        m_size = m_usable + page;
        void* mapped = mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        m_base = mapped == MAP_FAILED ? nullptr : static_cast<uint8_t*>(mapped);
        if (m_base && mprotect(m_base + m_usable, page, PROT_NONE) != 0) {
            munmap(m_base, m_size);
            m_base = nullptr;
        }
    }
    ~GuardedBytes()
    {
        if (m_base)
            munmap(m_base, m_size);
    }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    bool Ready() const { return m_base != nullptr; }
    size_t Capacity() const { return m_usable; }

    // The last `size` bytes (at most the capacity) before the guard page.
    uint8_t* Tail(size_t size) { return m_base + m_usable - size; }

    // `bytes` copied so that their last one is the last accessible byte.
    const uint8_t* Place(const void* bytes, size_t size)
    {
        uint8_t* at = Tail(size);
        if (size != 0)
            std::memcpy(at, bytes, size);
        return at;
    }
    template <typename Bytes> const uint8_t* Place(const Bytes& bytes)
    {
        return Place(std::data(bytes), std::size(bytes) * sizeof(*std::data(bytes)));
    }

private:
    uint8_t* m_base = nullptr;
    size_t m_usable = 0;
    size_t m_size = 0;
};

} // namespace test_support
