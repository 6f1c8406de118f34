/*
 * Stores, merges and scales pixel regions as rows of sorted spans. A span enters through the
 * region, which picks the row; the row merges it with its neighbours and takes nodes from the pool
 * shared by the region's rows. Because the lists are rings, loops over them stop at a count, at
 * the tail or back at the starting node, not at a null link. The pool has to outlive the rows,
 * since destroying a row hands its nodes back. Scaling builds a fresh region through the same
 * merging insert, and the iterator visits the rows that hold spans.
 */
#include "Win32/Imaging/SpanRegion.h"

#include <algorithm>
#include <cmath>
#include <new>

// The header of one allocation, with its nodes placed directly behind it. pFree points into a ring
// of the free nodes and is null when none is left; nFree counts that ring.
struct CNodePool::Block {
    Block* pNext = nullptr;
    CSpanNode* pFree = nullptr;
    CSpanNode* pFirst = nullptr;
    CSpanNode* pLast = nullptr;
    INT nFree = 0;
    INT nCapacity = 0;

    // The nodes are contiguous, so an address range check is enough to find a node's owner.
    bool Holds(const CSpanNode* node) const { return node >= pFirst && node <= pLast; }

    // Needs nFree > 0. It takes the node after pFree, so the entry point itself goes last: a new
    // block of 16 hands out nodes 1 to 15, then node 0.
    CSpanNode* Take()
    {
        --nFree;
        CSpanNode* taken = nullptr;
        if (nFree == 0) {
            taken = pFree;
            pFree = nullptr;
        } else {
            taken = pFree->pNext;
            pFree->pNext = taken->pNext;
        }
        taken->pNext = nullptr;
        return taken;
    }

    // The node goes in right behind pFree, so the one given back last is the next one taken.
    void Give(CSpanNode* node)
    {
        ++nFree;
        if (pFree == nullptr) {
            node->pNext = node;
            pFree = node;
        } else {
            node->pNext = pFree->pNext;
            pFree->pNext = node;
        }
    }
};

CNodePool::CNodePool(INT nodesPerBlock) : m_nNodesPerBlock(std::max(nodesPerBlock, kMinNodesPerBlock))
{
    // This node is never handed out. While it is taken, its block cannot become wholly free, so
    // emptying and refilling a region does not release and reallocate that block each time.
    m_pReserved = Alloc();
}

CNodePool::~CNodePool()
{
    if (m_pReserved != nullptr)
        Free(m_pReserved);
    // Blocks that still have nodes in use are released as well, so no list may touch its nodes
    // after this.
    while (m_pBlocks != nullptr) {
        Block* next = m_pBlocks->pNext;
        ::operator delete(m_pBlocks);
        m_pBlocks = next;
    }
}

CNodePool::Block* CNodePool::NewBlock()
{
    // Header and nodes share one allocation, so a single operator delete releases both.
    const size_t bytes = sizeof(Block) + sizeof(CSpanNode) * static_cast<size_t>(m_nNodesPerBlock);
    void* memory = ::operator new(bytes, std::nothrow);
    if (memory == nullptr)
        return nullptr;
    Block* block = new (memory) Block;
    auto* nodes = reinterpret_cast<CSpanNode*>(block + 1);
    for (INT i = 0; i < m_nNodesPerBlock; ++i)
        new (&nodes[i]) CSpanNode;
    // The modulo links the last node back to the first, closing the free ring.
    for (INT i = 0; i < m_nNodesPerBlock; ++i)
        nodes[i].pNext = &nodes[(i + 1) % m_nNodesPerBlock];
    block->pFree = nodes;
    block->pFirst = nodes;
    block->pLast = nodes + m_nNodesPerBlock - 1;
    block->nFree = m_nNodesPerBlock;
    block->nCapacity = m_nNodesPerBlock;
    return block;
}

CSpanNode* CNodePool::AllocLinked(CSpanNode*)
{
    CSpanNode* node = Alloc();
    if (node != nullptr)
        node->pNext = node;
    return node;
}

CSpanNode* CNodePool::Alloc()
{
    for (Block* block = m_pBlocks; block != nullptr; block = block->pNext) {
        if (block->nFree != 0)
            return block->Take();
    }
    Block* block = NewBlock();
    if (block == nullptr)
        return nullptr;
    block->pNext = m_pBlocks;
    m_pBlocks = block;
    return block->Take();
}

void CNodePool::Free(CSpanNode* node)
{
    // `previous` is kept so that a block can be unlinked from the singly linked chain once its
    // last node returns.
    Block* previous = nullptr;
    for (Block* block = m_pBlocks; block != nullptr; previous = block, block = block->pNext) {
        if (!block->Holds(node))
            continue;
        block->Give(node);
        if (block->nFree == block->nCapacity) {
            (previous ? previous->pNext : m_pBlocks) = block->pNext;
            ::operator delete(block);
        }
        return;
    }
}

INT CNodePool::GetBlockCount() const
{
    INT count = 0;
    for (const Block* block = m_pBlocks; block != nullptr; block = block->pNext)
        ++count;
    return count;
}

bool CNodePool::HoldsOnlyReserved() const
{
    return m_pBlocks != nullptr && m_pBlocks->pNext == nullptr && m_pBlocks->nFree == m_pBlocks->nCapacity - 1;
}

CSpanList::CSpanList(CNodePool* pool, bool ownsPool) : m_pPool(pool), m_bOwnsPool(ownsPool) {}

CSpanList::~CSpanList()
{
    // The nodes must go back before the pool is deleted. The qualified call names the version that
    // runs in a destructor anyway.
    CSpanList::RemoveAll();
    if (m_bOwnsPool)
        delete m_pPool;
}

CSpanNode* CSpanList::AllocNode()
{
    return m_pPool ? m_pPool->Alloc() : nullptr;
}

void CSpanList::FreeNode(CSpanNode* node)
{
    if (m_pPool)
        m_pPool->Free(node);
}

// A recycled node still carries its old span, so the value is stored here. The link is left to the
// caller.
CSpanNode* CSpanList::NewNode(const CSpan& value)
{
    CSpanNode* node = AllocNode();
    if (node != nullptr)
        node->span = value;
    return node;
}

INT CSpanList::AddHead(const CSpan& value)
{
    CSpanNode* node = NewNode(value);
    if (node == nullptr)
        return 0;
    if (m_pTail == nullptr) {
        node->pNext = node;
        m_pTail = node;
    } else {
        // The tail's successor is the head, so linking the node in behind the tail makes it the
        // new head.
        node->pNext = m_pTail->pNext;
        m_pTail->pNext = node;
    }
    return ++m_nCount;
}

// In a ring, the place before the head is also the place after the tail. With A, B and a new C,
// AddHead gives C, A, B; moving the tail on to C turns that into A, B, C.
INT CSpanList::AddTail(const CSpan& value)
{
    if (AddHead(value) == 0)
        return 0;
    m_pTail = m_pTail->pNext;
    return m_nCount;
}

bool CSpanList::InsertAfter(CSpanNode* node, const CSpan& value)
{
    if (node == nullptr || m_pTail == nullptr)
        return AddHead(value) != 0;
    CSpanNode* added = NewNode(value);
    if (added == nullptr)
        return false;
    added->pNext = node->pNext;
    node->pNext = added;
    if (node == m_pTail)
        m_pTail = added;
    ++m_nCount;
    return true;
}

void CSpanList::RemoveNext(CSpanNode* node)
{
    if (node == nullptr || m_pTail == nullptr)
        return;
    // When `node` is the tail, its successor is the head, so this call also serves to remove the
    // head.
    CSpanNode* removed = node->pNext;
    if (removed == node) {
        m_pTail = nullptr;
    } else {
        node->pNext = removed->pNext;
        if (removed == m_pTail)
            m_pTail = node;
    }
    --m_nCount;
    // The node is freed last because its link is still read above, and freeing may release the
    // whole block.
    FreeNode(removed);
}

void CSpanList::PopHead(CSpan& value)
{
    if (m_pTail == nullptr)
        return;
    // On an empty list `value` keeps what it held, so check IsEmpty first if that matters.
    value = m_pTail->pNext->span;
    RemoveHead();
}

bool CSpanList::RemoveHead()
{
    if (m_pTail == nullptr)
        return false;
    RemoveNext(m_pTail);
    return true;
}

void CSpanList::PopTail(CSpan& value)
{
    if (m_pTail == nullptr)
        return;
    value = m_pTail->span;
    RemoveTail();
}

bool CSpanList::RemoveTail()
{
    if (m_pTail == nullptr)
        return false;
    // Links run forwards only, so finding the node before the tail walks the whole ring. Removing
    // the tail costs time in proportion to the count; removing the head does not.
    CSpanNode* before = m_pTail;
    while (before->pNext != m_pTail)
        before = before->pNext;
    RemoveNext(before);
    return true;
}

void CSpanList::Reverse()
{
    if (m_nCount < 2)
        return;
    CSpanNode* head = m_pTail->pNext;
    // Starting with the old tail as predecessor makes the old head point to it, which closes the
    // reversed ring. The old head then becomes the tail.
    CSpanNode* previous = m_pTail;
    CSpanNode* node = head;
    do {
        CSpanNode* next = node->pNext;
        node->pNext = previous;
        previous = node;
        node = next;
    } while (node != head);
    m_pTail = head;
}

void CSpanList::RemoveAll()
{
    while (m_pTail != nullptr)
        RemoveNext(m_pTail);
}

void CSpanList::Sort(Compare compare)
{
    if (m_nCount < 2)
        return;
    bool swapped = true;
    while (swapped) {
        swapped = false;
        // `before` precedes the pair (a, b); the tail precedes the head.
        CSpanNode* before = m_pTail;
        CSpanNode* a = m_pTail->pNext;
        for (INT i = 0; i + 1 < m_nCount; ++i) {
            CSpanNode* b = a->pNext;
            if (compare(a->span, b->span) > 0) {
                a->pNext = b->pNext;
                b->pNext = a;
                before->pNext = b;
                if (b == m_pTail)
                    m_pTail = a;
                swapped = true;
                before = b;
            } else {
                before = a;
                a = b;
            }
        }
    }
}

void CSpanList::Append(const CSpanList& other)
{
    // The count is read before anything is added, so the walk ends even when a list is appended to
    // itself.
    const INT count = other.m_nCount;
    const CSpanNode* node = other.GetHead();
    for (INT i = 0; i < count; ++i, node = node->pNext)
        AddTail(node->span);
}

// The order of the tests matters, as each relies on the cases already ruled out. Against b =
// 10..20: 5..8 gives 6, 5..9 gives 7, 5..12 gives 8, and both 5..20 and 10..25 give 5.
INT SpanRelation(const CSpan& a, const CSpan& b)
{
    if (a.end < b.start - 1)
        return 6;
    if (a.start < b.start && a.end >= b.end)
        return 5;
    if (a.start < b.start) {
        // Here a.end < b.end.
        return a.end + 1 == b.start ? 7 : 8;
    }
    if (a.start == b.start && a.end > b.end)
        return 5;
    // Again with b = 10..20: 21..25 gives 10, 22..25 gives 9 and 15..25 gives 11. Below, where a
    // ends no later than b, 10..15 gives 2, 15..20 gives 3 and 12..15 gives 1.
    if (a.end > b.end) {
        // Here a.start > b.start.
        if (a.start == b.end + 1)
            return 10;
        return a.start > b.end + 1 ? 9 : 11;
    }
    if (a.start == b.start)
        return a.end == b.end ? 4 : 2;
    return a.end == b.end ? 3 : 1;
}

CSpanRow::~CSpanRow() = default;

namespace {

// Makes `node` cover `end` too, absorbing the spans of the row it reaches.
void ExtendRight(CSpanList& row, CSpanNode* node, LONG end)
{
    // The + 1 in the loop makes touching spans merge too: a span ending at 7 absorbs one that
    // starts at 8. NextOf gives null at the tail, so the loop cannot wrap round and swallow the
    // head.
    node->span.end = std::max(node->span.end, end);
    for (CSpanNode* next = row.NextOf(node); next != nullptr && next->span.start <= node->span.end + 1;
         next = row.NextOf(node)) {
        node->span.end = std::max(node->span.end, next->span.end);
        row.RemoveNext(node);
    }
}

// Merges `span` into the row after `previous` (null: from the head), where
// every span up to `previous` ends left of the span with a gap. Returns the
// node the span ended in and leaves `previous` on the node before it, so a
// later span lying further right continues the walk there; null when no node
// could be had.
CSpanNode* MergeFrom(CSpanList& row, CSpanNode*& previous, const CSpan& span)
{
    CSpanNode* node = previous ? row.NextOf(previous) : row.GetHead();
    // Skips the spans that end left of the new one with a gap; they can no longer be affected.
    while (node != nullptr && SpanRelation(span, node->span) == 9) {
        previous = node;
        node = row.NextOf(node);
    }
    if (node == nullptr || span.end + 1 < node->span.start) {
        if (!row.InsertAfter(previous, span))
            return nullptr;
        // `previous` stays in front of the inserted node, so the next call looks at that node
        // again before moving on.
        return previous ? row.NextOf(previous) : row.GetHead();
    }
    // Lowering the start cannot reach `previous`, which ends left of this span with a gap.
    node->span.start = std::min(node->span.start, span.start);
    ExtendRight(row, node, span.end);
    return node;
}

} // namespace

// Spans beyond either end of the row are linked in without a walk. Otherwise the first span not
// wholly to the left decides: adding 4..12 to 1..3, 8..10, 20..25 touches 1..3, extends it to 12,
// absorbs 8..10 and leaves 1..12, 20..25. A span with start above end is ignored.
void CSpanRow::AddSpan(const CSpan& span)
{
    if (span.start > span.end)
        return;
    if (m_pTail == nullptr || span.start > m_pTail->span.end + 1) {
        AddTail(span);
        return;
    }
    CSpanNode* head = GetHead();
    if (span.end < head->span.start - 1) {
        AddHead(span);
        return;
    }
    // Neither early test found a gap, so the new span must overlap or touch the only one there,
    // and the outer bounds are the union.
    if (m_nCount == 1) {
        head->span.start = std::min(head->span.start, span.start);
        head->span.end = std::max(head->span.end, span.end);
        return;
    }
    CSpanNode* previous = nullptr;
    for (CSpanNode* node = head; node != nullptr; previous = node, node = NextOf(node)) {
        switch (SpanRelation(span, node->span)) {
        case 1:
        case 2:
        case 3:
        case 4:
            return;
        // The span lies in the gap between `previous` and `node`, touching neither.
        case 6:
            InsertAfter(previous, span);
            return;
        // The new span ends before this one does, so just the start moves. The span before it was
        // passed with a gap and stays separate.
        case 7:
        case 8:
            node->span.start = span.start;
            return;
        case 9:
            continue;
        case 5:
            node->span.start = span.start;
            ExtendRight(*this, node, span.end);
            return;
        // Relations 10 and 11: the start is already covered, but the new end may reach later
        // spans.
        default:
            ExtendRight(*this, node, span.end);
            return;
        }
    }
}

void CSpanRow::Union(const CSpanRow& other)
{
    // The union of a row with itself or with an empty row changes nothing. Returning here also
    // keeps the loop below from walking a row while it is being changed.
    if (&other == this || other.IsEmpty())
        return;
    if (other.m_nCount == 1) {
        AddSpan(other.GetHead()->span);
        return;
    }
    if (IsEmpty()) {
        Append(other);
        return;
    }
    // Both rows are sorted, so each of the other's spans continues the walk
    // where the one before it ended.
    CSpanNode* previous = nullptr;
    const CSpanNode* node = other.GetHead();
    for (INT i = 0; i < other.m_nCount; ++i, node = node->pNext) {
        if (MergeFrom(*this, previous, node->span) == nullptr)
            return;
    }
}

CRowArray::~CRowArray() = default;

CSpanRegion::CSpanRegion(LONG top, LONG bottom, INT nodesPerBlock)
    : m_bOwnsPool(true), m_pPool(new (std::nothrow) CNodePool(nodesPerBlock))
{
    // Computed in 64 bits because bottom - top + 1 can exceed a LONG. On failure the range stays
    // 0..-1, which counts as no rows.
    const LONGLONG count = static_cast<LONGLONG>(bottom) - top + 1;
    if (m_pPool == nullptr || count <= 0)
        return;
    m_pRows = NewRows(count);
    if (m_pRows != nullptr) {
        m_nTop = top;
        m_nBottom = bottom;
    }
}

// The extra node makes room for the pool's reserved one, so the other region's spans all fit into
// the first block.
CSpanRegion::CSpanRegion(const CSpanRegion& other, bool sizeFromContent)
    : m_bOwnsPool(true),
      m_pPool(new (std::nothrow) CNodePool(sizeFromContent ? other.GetSpanCount() + 1
                                                           : (other.m_pPool ? other.m_pPool->GetNodesPerBlock()
                                                                            : CNodePool::kMinNodesPerBlock)))
{
    *this = other;
}

CSpanRegion& CSpanRegion::operator=(const CSpanRegion& other)
{
    if (&other == this || m_pPool == nullptr)
        return *this;
    // With equal row counts the row array is reused and refilled. Otherwise the old rows are
    // destroyed first, so if the new ones cannot be had this region ends up without rows.
    if (GetRowCount() != other.GetRowCount()) {
        DestroyRows();
        if (other.GetRowCount() > 0)
            m_pRows = NewRows(other.GetRowCount());
        if (m_pRows == nullptr) {
            m_nTop = 0;
            m_nBottom = -1;
            return *this;
        }
    }
    m_nTop = other.m_nTop;
    m_nBottom = other.m_nBottom;
    for (LONG i = 0; i < GetRowCount(); ++i) {
        m_pRows[i].RemoveAll();
        m_pRows[i].Append(other.m_pRows[i]);
    }
    return *this;
}

CSpanRegion::~CSpanRegion()
{
    // Destroying the rows returns their nodes to the pool, so it must come before the pool is
    // deleted.
    DestroyRows();
    if (m_bOwnsPool)
        delete m_pPool;
}

CSpanRow* CSpanRegion::NewRows(LONGLONG count)
{
    if (count <= 0 || count > kMaxRows)
        return nullptr;
    // The array's rows start with a null pool, from which no node can be had; each needs SetPool
    // before its first span.
    CSpanRow* rows = new (std::nothrow) CSpanRow[static_cast<size_t>(count)];
    for (LONGLONG i = 0; rows != nullptr && i < count; ++i)
        rows[i].SetPool(m_pPool);
    return rows;
}

void CSpanRegion::DestroyRows()
{
    delete[] m_pRows;
    m_pRows = nullptr;
}

bool CSpanRegion::SetRowRange(LONG top, LONG bottom)
{
    if (IsValid() && top == m_nTop && bottom == m_nBottom)
        return true;
    CSpanRow* rows = NewRows(static_cast<LONGLONG>(bottom) - top + 1);
    if (rows == nullptr)
        return false;
    // Copies the rows both ranges share, each indexed from its own top: going from 10..20 to
    // 15..30, row 15 moves from index 5 to index 0. The old rows are destroyed only after this, so
    // a failed allocation above loses nothing.
    for (LONG y = std::max(top, m_nTop); m_pRows != nullptr && y <= std::min(bottom, m_nBottom); ++y)
        rows[y - top].Append(m_pRows[y - m_nTop]);
    DestroyRows();
    m_pRows = rows;
    m_nTop = top;
    m_nBottom = bottom;
    return true;
}

INT CSpanRegion::GetSpanCount() const
{
    INT count = 0;
    for (LONG i = 0; m_pRows != nullptr && i < GetRowCount(); ++i)
        count += m_pRows[i].GetCount();
    return count;
}

bool CSpanRegion::IsEmpty() const
{
    if (m_pRows == nullptr)
        return true;
    // A shortcut: when the reserved node is the pool's only one in use, no row can hold a span,
    // and the walk over the rows is spared.
    if (m_bOwnsPool && m_pPool != nullptr && m_pPool->HoldsOnlyReserved())
        return true;
    for (LONG i = 0; i < GetRowCount(); ++i) {
        if (!m_pRows[i].IsEmpty())
            return false;
    }
    return true;
}

void CSpanRegion::AddSpan(LONG y, const CSpan& span)
{
    if (m_pRows != nullptr && y >= m_nTop && y <= m_nBottom)
        GetRow(y).AddSpan(span);
}

void CSpanRegion::Union(const CSpanRegion& other)
{
    if (m_pRows == nullptr || other.m_pRows == nullptr)
        return;
    for (LONG y = std::max(m_nTop, other.m_nTop); y <= std::min(m_nBottom, other.m_nBottom); ++y)
        GetRow(y).Union(other.GetRowAt(y));
}

void CSpanRegion::ClearRows()
{
    for (LONG i = 0; m_pRows != nullptr && i < GetRowCount(); ++i)
        m_pRows[i].RemoveAll();
}

namespace {

// Half away from zero, then toward zero; false when the result leaves the
// LONG range.
bool RoundHalfAway(double v, LONG& out)
{
    // 2.5 gives 3 and -2.5 gives -3. The range is tested before the cast, since converting an
    // out-of-range double is undefined; the negated test also rejects NaN.
    const double r = std::trunc(v > 0 ? v + 0.5 : v - 0.5);
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        return false;
    out = static_cast<LONG>(r);
    return true;
}

} // namespace

CSpanRegion* CSpanRegion::Scale(double sx, double sy) const
{
    // Written as negated comparisons so that a NaN factor is refused too.
    if (!(sx > 1e-11) || !(sy > 1e-11) || IsEmpty())
        return nullptr;
    LONG top = 0;
    LONG rows = 0;
    // Top and row count are rounded separately. Rows 3..6 scaled by 1.5 give top 5 and 6 rows, so
    // 5..10. A region that shrinks to 0 rows yields null.
    if (!RoundHalfAway(sy * m_nTop, top) || !RoundHalfAway(sy * GetRowCount(), rows))
        return nullptr;
    const LONGLONG bottom = static_cast<LONGLONG>(rows) + top - 1;
    if (rows <= 0 || rows > kMaxRows || bottom > 2147483647LL)
        return nullptr;
    auto* scaled = new (std::nothrow) CSpanRegion(top, static_cast<LONG>(bottom), 4096);
    if (scaled == nullptr || !scaled->IsValid()) {
        delete scaled;
        return nullptr;
    }
    // Each target row looks up its source row, so enlarging leaves no holes, while shrinking may
    // skip source rows. In the example above, target rows 5 to 10 read 3, 4, 5, 5, 6 and 6; the
    // last comes out as 7 and is clamped.
    for (LONG y = top; y <= bottom; ++y) {
        LONG source = 0;
        // A quotient too large for a LONG picks the end of the region it points towards.
        if (!RoundHalfAway(y / sy, source))
            source = y / sy > 0 ? m_nBottom : m_nTop;
        source = std::clamp(source, m_nTop, m_nBottom);
        const CSpanRow& row = GetRowAt(source);
        const CSpanNode* node = row.GetHead();
        for (INT i = 0; i < row.GetCount(); ++i, node = node->pNext) {
            LONG start = 0;
            LONG length = 0;
            // Start and length are rounded, not start and end: 10..13 scaled by 1.5 becomes start
            // 15, length 6, so 15..20. A length that rounds to 0 gives an end before the start,
            // and the span is dropped below.
            if (!RoundHalfAway(sx * node->span.start, start) ||
                !RoundHalfAway(sx * (static_cast<double>(node->span.end) - node->span.start + 1), length))
                continue;
            const LONGLONG end = static_cast<LONGLONG>(length) + start - 1;
            // Rounding can bring neighbours together, so the spans go through the merging insert:
            // 0..2 and 4..5 scaled by 0.5 become 0..1 and 2..2, stored as 0..2.
            if (end >= start && end <= 2147483647LL)
                scaled->AddSpan(y, CSpan{start, static_cast<LONG>(end)});
        }
    }
    return scaled;
}

// The iterator keeps a pointer to the region, so the region must outlive it. When no row has spans
// it stands on the bottom row, where Current still answers but FirstSpan gives null.
CSpanRowIterator CSpanRowIterator::Begin(const CSpanRegion& region)
{
    CSpanRowIterator it(&region, region.GetTop());
    it.m_nRow = it.NextRowWithSpans(region.GetTop());
    if (it.m_nRow > region.GetBottom())
        it.m_nRow = region.GetBottom();
    return it;
}

LONG CSpanRowIterator::NextRowWithSpans(LONG from) const
{
    // Without rows there is nothing to index, so the position past the bottom is returned before
    // GetRowAt is reached.
    if (!m_pRegion->IsValid())
        return m_pRegion->GetBottom() + 1;
    LONG y = from;
    while (y <= m_pRegion->GetBottom() && m_pRegion->GetRowAt(y).IsEmpty())
        ++y;
    return y;
}

CSpanRowIterator CSpanRowIterator::operator++(int)
{
    const CSpanRowIterator before = *this;
    // Once past the bottom the position stays put, so further increments do no harm.
    if (m_nRow <= m_pRegion->GetBottom())
        m_nRow = NextRowWithSpans(m_nRow + 1);
    return before;
}

const CSpanRegion* CSpanRowIterator::Current() const
{
    return m_nRow >= m_pRegion->GetTop() && m_nRow <= m_pRegion->GetBottom() ? m_pRegion : nullptr;
}

const CSpanNode* CSpanRowIterator::FirstSpan(LONG* row) const
{
    if (row != nullptr)
        *row = m_nRow;
    // Callers walking on from the returned node must stop after the row's count or at its tail,
    // because the links lead back to the head.
    if (Current() == nullptr || !m_pRegion->IsValid())
        return nullptr;
    return m_pRegion->GetRowAt(m_nRow).GetHead();
}
