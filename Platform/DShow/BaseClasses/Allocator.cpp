/*
 * Hands out a fixed set of media samples from a free list and recycles the memory behind them.
 * SetProperties records the sizes, Commit builds the samples through Alloc, GetBuffer takes one
 * off the list or waits, and ReleaseBuffer puts it back and wakes the waiters. Decommit stops the
 * handing out, but finishes only when the last sample is back. The lists, counts and flags are
 * guarded by the allocator's own lock, while the store of kept regions is shared by the memory
 * allocators and has a lock of its own.
 */
#include "Platform/DShow/BaseClasses/Allocator.h"

#include <climits>
#include <list>
#include <mutex>
#include <utility>

#include "Platform/DShow/Api/DShowErrors.h"
#include "Platform/Win/Kernel/Memory.h"

namespace {

// The sample memory of memory allocators that went, kept for the next one
// of the same size. A production reads every scene through a graph of its
// own, and every graph's allocators would map fresh memory, whose every
// page the kernel zeroes and faults in again as the scene's first pictures
// are written into it: a cost of each scene that buys nothing. The few
// regions used last are kept (samples hold no promise about what their
// memory holds before they are filled); older ones are given back.
class KeptRegions {
public:
    static KeptRegions& Get()
    {
        // Never destroyed: allocators may go while static objects are torn
        // down.
        static KeptRegions* kept = new KeptRegions;
        return *kept;
    }

    // A kept region of exactly `bytes`, or null.
    LPBYTE Take(SIZE_T bytes)
    {
        // Taken while the calling allocator holds its own lock, so nothing in this class may call
        // back into an allocator.
        std::lock_guard guard(m_lock);
        for (auto it = m_regions.begin(); it != m_regions.end(); ++it) {
            // The size must match exactly, since Keep later books the region under the size its
            // user asked for. The search starts at the front, so the region kept last is found
            // first.
            if (it->second != bytes)
                continue;
            LPBYTE region = it->first;
            m_bytes -= bytes;
            m_regions.erase(it);
            return region;
        }
        return nullptr;
    }

    void Keep(LPBYTE region, SIZE_T bytes)
    {
        std::lock_guard guard(m_lock);
        m_regions.emplace_front(region, bytes);
        m_bytes += bytes;
        // Drops the oldest until both limits hold. With regions of 5,529,600 bytes, six fit into
        // 32 MB and a seventh pushes out the first. A single region above 32 MB pushes out all the
        // others and is then freed itself.
        while (!m_regions.empty() && (m_regions.size() > kMostRegions || m_bytes > kMostBytes)) {
            // MEM_RELEASE demands a size of 0 and the address VirtualAlloc returned, so the list
            // must hold only whole regions.
            VirtualFree(m_regions.back().first, 0, MEM_RELEASE);
            m_bytes -= m_regions.back().second;
            m_regions.pop_back();
        }
    }

private:
    // Enough for the allocators of two readers' graphs (a transition) and a
    // writer's: a handful of pictures of standard definition each.
    static constexpr size_t kMostRegions = 16;
    static constexpr SIZE_T kMostBytes = SIZE_T{32} << 20;

    std::mutex m_lock;
    std::list<std::pair<LPBYTE, SIZE_T>> m_regions;
    SIZE_T m_bytes = 0;
};

} // namespace

// The link lives in the sample itself, so a sample may be on one list only, and only once: adding
// the head again would link it to itself. The last one added is the first handed out.
void CBaseAllocator::CSampleList::Add(CMediaSample* sample)
{
    CMediaSample::NextSample(sample) = m_List;
    m_List = sample;
    ++m_nOnList;
}

CMediaSample* CBaseAllocator::CSampleList::RemoveHead()
{
    CMediaSample* sample = m_List;
    if (sample) {
        m_List = CMediaSample::NextSample(sample);
        CMediaSample::NextSample(sample) = nullptr;
        --m_nOnList;
    }
    return sample;
}

void CBaseAllocator::CSampleList::Remove(CMediaSample* sample)
{
    // Walks the address of each link, not the samples, so the head needs no case of its own. A
    // sample not on the list changes nothing.
    for (CMediaSample** link = &m_List; *link; link = &CMediaSample::NextSample(*link)) {
        if (*link == sample) {
            *link = CMediaSample::NextSample(sample);
            CMediaSample::NextSample(sample) = nullptr;
            --m_nOnList;
            return;
        }
    }
}

CBaseAllocator::CBaseAllocator(LPCTSTR name, LPUNKNOWN outer, HRESULT* result, BOOL event, BOOL)
    : CUnknown(name, outer), CCritSec(LockRank::Allocator, "allocator"), m_hSem(nullptr)
{
    if (event) {
        // Starts at 0, so a waiter sleeps until NotifySample releases it.
        m_hSem = CreateSemaphoreA(nullptr, 0, 0x7FFFFFFF, nullptr);
        if (!m_hSem && result)
            *result = E_OUTOFMEMORY;
    }
}

CBaseAllocator::~CBaseAllocator()
{
    if (m_hSem)
        CloseHandle(m_hSem);
}

HRESULT STDMETHODCALLTYPE CBaseAllocator::NonDelegatingQueryInterface(REFIID riid, void** object)
{
    if (riid == IID_IMemAllocator)
        return GetInterface(static_cast<IMemAllocator*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(riid, object);
}

HRESULT STDMETHODCALLTYPE CBaseAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual)
{
    CheckPointer(request, E_POINTER);
    CheckPointer(actual, E_POINTER);
    CAutoLock lock(this);
    if (m_bCommitted)
        return VFW_E_ALREADY_COMMITTED;
    // A sample still out points into memory laid out for the old sizes, so they may not change
    // yet.
    if (m_lAllocated != m_lFree.GetCount())
        return VFW_E_BUFFERS_OUTSTANDING;
    m_lCount = request->cBuffers;
    m_lSize = request->cbBuffer;
    m_lAlignment = request->cbAlign;
    m_lPrefix = request->cbPrefix;
    // Makes the next Commit build new buffers; without it Alloc would answer S_FALSE and the old
    // ones would stay in use.
    m_bChanged = TRUE;
    *actual = *request;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseAllocator::GetProperties(ALLOCATOR_PROPERTIES* properties)
{
    CheckPointer(properties, E_POINTER);
    CAutoLock lock(this);
    properties->cBuffers = m_lCount;
    properties->cbBuffer = m_lSize;
    properties->cbAlign = m_lAlignment;
    properties->cbPrefix = m_lPrefix;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseAllocator::Commit()
{
    CAutoLock lock(this);
    if (m_bCommitted)
        return S_OK;
    m_bCommitted = TRUE;
    // Samples of an unfinished decommit are still there to be used.
    if (m_bDecommitInProgress) {
        // The reference taken by the earlier Commit is still held, so none is added here.
        m_bDecommitInProgress = FALSE;
        return S_OK;
    }
    HRESULT hr = Alloc();
    if (FAILED(hr)) {
        m_bCommitted = FALSE;
        return hr;
    }
    // A committed allocator holds a reference on itself, so it outlives its samples. It is given
    // up once, by Decommit when all samples are back, otherwise by the ReleaseBuffer that returns
    // the last one.
    AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseAllocator::Decommit()
{
    bool release = false;
    {
        CAutoLock lock(this);
        if (!m_bCommitted)
            return S_OK;
        m_bCommitted = FALSE;
        if (m_lFree.GetCount() < m_lAllocated) {
            m_bDecommitInProgress = TRUE;
        } else {
            m_bDecommitInProgress = FALSE;
            Free();
            release = true;
        }
        // Threads asleep in GetBuffer wake, find the allocator decommitted and return
        // VFW_E_NOT_COMMITTED instead of sleeping on.
        NotifySample();
    }
    // Done after the lock is left, because this may destroy the allocator and the lock inside it.
    if (release)
        Release();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*,
                                                    DWORD flags)
{
    CheckPointer(sample, E_POINTER);
    *sample = nullptr;
    CMediaSample* found = nullptr;
    for (;;) {
        {
            CAutoLock lock(this);
            if (!m_bCommitted)
                return VFW_E_NOT_COMMITTED;
            found = m_lFree.RemoveHead();
            if (!found) {
                if (flags & AM_GBF_NOWAIT)
                    return VFW_E_TIMEOUT;
                // Registered under the lock that NotifySample's callers hold, so a sample returned
                // before the wait below begins has already raised the semaphore and the wait ends
                // at once.
                SetWaiting();
            }
        }
        if (found)
            break;
        // Waking promises no sample: with three waiters and one sample returned, all three wake,
        // one gets it and the others go round and register again.
        WaitForSingleObject(m_hSem, INFINITE);
    }
    // Off the list, the sample is out of other threads' reach, so its count can be set without the
    // lock. This one reference is the caller's.
    found->m_cRef = 1;
    *sample = found;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseAllocator::ReleaseBuffer(IMediaSample* sample)
{
    CheckPointer(sample, E_POINTER);
    bool release = false;
    {
        CAutoLock lock(this);
        m_lFree.Add(static_cast<CMediaSample*>(sample));
        NotifySample();
        // Completes a decommit left open: with 4 allocated and 1 out, Decommit saw 3 free and
        // waited; this return makes it 4.
        if (m_bDecommitInProgress && m_lFree.GetCount() == m_lAllocated) {
            Free();
            m_bDecommitInProgress = FALSE;
            release = true;
        }
    }
    if (release)
        Release();
    return S_OK;
}

// Call with the lock held. The semaphore is raised by the number waiting, and the count cleared so
// that the same waiters are not released twice.
void CBaseAllocator::NotifySample()
{
    if (m_lWaiting != 0) {
        ReleaseSemaphore(m_hSem, m_lWaiting, nullptr);
        m_lWaiting = 0;
    }
}

// Tells the derived class what to do: S_OK means build new buffers, S_FALSE that the sizes have
// not changed and the present ones still serve.
HRESULT CBaseAllocator::Alloc()
{
    if (m_lCount <= 0 || m_lSize <= 0 || m_lAlignment <= 0)
        return VFW_E_SIZENOTSET;
    return m_bChanged ? S_OK : S_FALSE;
}

CMemAllocator::CMemAllocator(LPCTSTR name, LPUNKNOWN outer, HRESULT* result)
    : CBaseAllocator(name, outer, result, TRUE, FALSE)
{
}

CMemAllocator::~CMemAllocator()
{
    Decommit();
    ReallyFree();
}

CUnknown* CMemAllocator::CreateInstance(LPUNKNOWN outer, HRESULT* result)
{
    return new CMemAllocator(NAME("CMemAllocator"), outer, result);
}

HRESULT STDMETHODCALLTYPE CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual)
{
    CheckPointer(request, E_POINTER);
    CheckPointer(actual, E_POINTER);
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    LONG align = request->cbAlign;
    // Refusing an alignment of 0 also keeps the remainder below from dividing by zero.
    if (align <= 0 || (info.dwAllocationGranularity & static_cast<DWORD>(align - 1)) != 0)
        return VFW_E_BADALIGN;
    if (request->cBuffers < 0 || request->cbBuffer < 0 || request->cbPrefix < 0)
        return E_INVALIDARG;
    CAutoLock lock(this);
    if (m_bCommitted)
        return VFW_E_ALREADY_COMMITTED;
    if (m_lAllocated != m_lFree.GetCount())
        return VFW_E_BUFFERS_OUTSTANDING;
    // Prefix and buffer are rounded up together, in 64 bits so that the sum cannot overflow, and
    // the buffer gets the padding: 1000 bytes with prefix 4 and alignment 16 make 1004, rounded to
    // 1008, so the buffer becomes 1004.
    LONGLONG size = static_cast<LONGLONG>(request->cbBuffer) + request->cbPrefix;
    if (size % align)
        size += align - size % align;
    if (size > INT_MAX)
        return E_OUTOFMEMORY;
    m_lCount = request->cBuffers;
    m_lSize = static_cast<LONG>(size) - request->cbPrefix;
    m_lAlignment = align;
    m_lPrefix = request->cbPrefix;
    m_bChanged = TRUE;
    actual->cBuffers = m_lCount;
    actual->cbBuffer = m_lSize;
    actual->cbAlign = m_lAlignment;
    actual->cbPrefix = m_lPrefix;
    return S_OK;
}

HRESULT CMemAllocator::Alloc()
{
    CAutoLock lock(this);
    HRESULT hr = CBaseAllocator::Alloc();
    if (FAILED(hr))
        return hr;
    if (hr == S_FALSE)
        return S_OK;
    // The old region goes to the kept ones first, so new sizes with the same total may get it
    // straight back.
    if (m_pBuffer)
        ReallyFree();
    LONGLONG stride = static_cast<LONGLONG>(m_lSize) + m_lPrefix;
    // Cannot overflow: SetProperties holds the stride to INT_MAX, and the count is a LONG.
    LONGLONG total = stride * m_lCount;
    if (total <= 0 || total > (1LL << 40))
        return E_OUTOFMEMORY;
    m_pBuffer = KeptRegions::Get().Take(static_cast<SIZE_T>(total));
    if (!m_pBuffer)
        m_pBuffer = static_cast<LPBYTE>(VirtualAlloc(nullptr, static_cast<SIZE_T>(total), MEM_COMMIT, PAGE_READWRITE));
    if (!m_pBuffer)
        return E_OUTOFMEMORY;
    m_bufferBytes = static_cast<SIZE_T>(total);
    LPBYTE next = m_pBuffer;
    // Each sample's data starts after its prefix: with prefix 4 and stride 1008, at offsets 4,
    // 1012 and 2020.
    for (LONG i = 0; i < m_lCount; ++i, next += stride) {
        auto* sample = new CMediaSample(NAME("Default memory media sample"), this, &hr, next + m_lPrefix, m_lSize);
        m_lFree.Add(sample);
        ++m_lAllocated;
    }
    m_bChanged = FALSE;
    return S_OK;
}

void CMemAllocator::ReallyFree()
{
    // Every sample is back on the free list: Decommit saw to it.
    while (CMediaSample* sample = m_lFree.RemoveHead())
        delete sample;
    m_lAllocated = 0;
    if (m_pBuffer) {
        // Only after the samples are deleted, since they point into this region and another
        // allocator may take it at once.
        KeptRegions::Get().Keep(m_pBuffer, m_bufferBytes);
        m_pBuffer = nullptr;
        m_bufferBytes = 0;
    }
}

HRESULT CreateMemoryAllocator(IMemAllocator** allocator)
{
    CheckPointer(allocator, E_POINTER);
    *allocator = nullptr;
    HRESULT hr = S_OK;
    auto* created = new CMemAllocator(NAME("CMemAllocator"), nullptr, &hr);
    if (FAILED(hr)) {
        delete created;
        return hr;
    }
    // A new object starts with a count of 0. This temporary reference keeps it alive through the
    // query; releasing it leaves just the caller's, or destroys the object if the query failed.
    created->NonDelegatingAddRef();
    hr = created->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(allocator));
    created->NonDelegatingRelease();
    return hr;
}
