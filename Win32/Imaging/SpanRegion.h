#pragma once
// Regions of pixels kept as rows of horizontal spans. A row is a circular,
// singly linked list kept by its tail (so both ends are reached at once),
// its nodes taken from a pool shared by every row of the region: building
// and merging regions costs no general allocation per span. In every row the
// spans are sorted by start and neither overlap nor touch (a.end + 1 <
// b.start for neighbours); every region operation keeps that. Allocation
// failures are answered (null, 0 or false), never thrown. Single-threaded.

#include "Platform/Win/Base/WinTypes.h"

// An inclusive x-range: one pixel has start == end.
struct CSpan {
    LONG start = 0;
    LONG end = 0;
};

struct CSpanNode {
    CSpanNode* pNext = nullptr;
    CSpan span;
};

// Fixed-size nodes carved from blocks, newest block first. Each block keeps
// a ring of its free nodes; a block whose nodes are all free again is
// released, except the first one, which the reserved node keeps alive until
// the pool goes.
class CNodePool {
public:
    static constexpr INT kMinNodesPerBlock = 16;

    explicit CNodePool(INT nodesPerBlock);
    CNodePool(const CNodePool&) = delete;
    CNodePool& operator=(const CNodePool&) = delete;
    virtual ~CNodePool();

    // A node linked to itself (a ring of one); the argument is not used.
    virtual CSpanNode* AllocLinked(CSpanNode* ignored);
    // A node from the first block that has one, else from a new block put
    // at the head; null when memory runs out.
    virtual CSpanNode* Alloc();
    // Back to its block; a node of no block is ignored.
    virtual void Free(CSpanNode* node);

    INT GetNodesPerBlock() const { return m_nNodesPerBlock; }
    INT GetBlockCount() const;
    // True when only the reserved node is out of a single block.
    bool HoldsOnlyReserved() const;

private:
    struct Block;
    Block* NewBlock();

    Block* m_pBlocks = nullptr;
    INT m_nNodesPerBlock = kMinNodesPerBlock;
    CSpanNode* m_pReserved = nullptr;
};

class CSpanList {
public:
    using Compare = INT (*)(const CSpan& a, const CSpan& b);

    // A list taking its nodes from `pool`; it deletes the pool when it owns
    // it.
    CSpanList(CNodePool* pool, bool ownsPool);
    CSpanList(const CSpanList&) = delete;
    CSpanList& operator=(const CSpanList&) = delete;
    virtual ~CSpanList();

    // The new count, or 0 when no node could be had.
    virtual INT AddHead(const CSpan& value);
    virtual INT AddTail(const CSpan& value);
    // After `node` (the new node becomes the tail after the tail); null
    // `node` puts it first. False when no node could be had.
    virtual bool InsertAfter(CSpanNode* node, const CSpan& value);
    // Removes the node after `node` (`node` itself when alone).
    virtual void RemoveNext(CSpanNode* node);
    virtual void PopHead(CSpan& value);
    virtual bool RemoveHead();
    virtual void PopTail(CSpan& value);
    virtual bool RemoveTail();
    virtual void Reverse();
    virtual void RemoveAll();
    // Bubble sort by relinking, swapping neighbours while compare > 0.
    virtual void Sort(Compare compare);
    // AddTail of a copy of each of the other list's spans.
    virtual void Append(const CSpanList& other);
    virtual CSpanNode* NewNode(const CSpan& value);
    virtual CSpanNode* AllocNode();
    virtual void FreeNode(CSpanNode* node);

    CSpanNode* GetHead() const { return m_pTail ? m_pTail->pNext : nullptr; }
    CSpanNode* GetTail() const { return m_pTail; }
    // The node after `node`, or null after the tail.
    CSpanNode* NextOf(const CSpanNode* node) const { return node == m_pTail ? nullptr : node->pNext; }
    INT GetCount() const { return m_nCount; }
    bool IsEmpty() const { return m_nCount == 0; }

protected:
    CSpanNode* m_pTail = nullptr;
    INT m_nCount = 0;
    CNodePool* m_pPool = nullptr;
    bool m_bOwnsPool = false;
};

class CSpanRow : public CSpanList {
public:
    explicit CSpanRow(CNodePool* pool = nullptr) : CSpanList(pool, false) {}
    ~CSpanRow() override;

    // Adds a span, merging it with those it overlaps or touches.
    void AddSpan(const CSpan& span);
    // Makes this row the union of itself and `other` in one pass over both.
    void Union(const CSpanRow& other);
    void SetPool(CNodePool* pool) { m_pPool = pool; }
};

// The relation of span a to span b: 6 before with a gap, 7 touching from the
// left, 8 overlapping b's start, 5 covering b, 10 touching from the right,
// 9 after with a gap, 11 overlapping b's end, 4 equal, 2 a prefix, 3 a suffix,
// 1 strictly inside.
INT SpanRelation(const CSpan& a, const CSpan& b);

class CRowArray {
public:
    CRowArray() = default;
    CRowArray(const CRowArray&) = delete;
    CRowArray& operator=(const CRowArray&) = delete;
    virtual ~CRowArray();

    virtual bool IsValid() const { return m_pRows != nullptr; }
    virtual bool SetRowRange(LONG top, LONG bottom) = 0;
    // y must lie within top..bottom.
    virtual CSpanRow& GetRow(LONG y) { return m_pRows[y - m_nTop]; }
    virtual const CSpanRow& GetRowAt(LONG y) const { return m_pRows[y - m_nTop]; }

    LONG GetTop() const { return m_nTop; }
    LONG GetBottom() const { return m_nBottom; }

protected:
    LONG m_nTop = 0;
    LONG m_nBottom = -1;
    CSpanRow* m_pRows = nullptr;
};

class CSpanRegion : public CRowArray {
public:
    // Regions refuse more rows than this, before asking for memory.
    static constexpr LONGLONG kMaxRows = 1LL << 24;

    // Rows top..bottom, empty, sharing an owned pool of
    // max(nodesPerBlock, 16) nodes a block. Without memory for the rows the
    // region is left without rows (IsValid false).
    CSpanRegion(LONG top, LONG bottom, INT nodesPerBlock);
    // With `sizeFromContent` the pool's blocks hold the other's span count
    // + 1 nodes (at least 16), else as many as the other's.
    CSpanRegion(const CSpanRegion& other, bool sizeFromContent);
    CSpanRegion& operator=(const CSpanRegion& other);
    ~CSpanRegion() override;

    bool IsValid() const override { return m_pPool != nullptr && m_pRows != nullptr; }
    // Keeps the spans of the rows that stay; false (region unchanged) when
    // the rows cannot be had.
    bool SetRowRange(LONG top, LONG bottom) override;
    // A new region scaled by (sx, sy) with half-away rounding, owned by the
    // caller; null for a factor at or below 1e-11, an empty region or when
    // memory runs out.
    virtual CSpanRegion* Scale(double sx, double sy) const;
    virtual LONG GetRowCount() const { return m_nBottom - m_nTop + 1; }

    INT GetSpanCount() const;
    bool IsEmpty() const;
    // Rows outside top..bottom are ignored.
    void AddSpan(LONG y, const CSpan& span);
    // Unites the other's rows that this region also has.
    void Union(const CSpanRegion& other);
    void ClearRows();
    CNodePool* GetPool() const { return m_pPool; }

private:
    void DestroyRows();
    CSpanRow* NewRows(LONGLONG count);

    bool m_bOwnsPool = false;
    CNodePool* m_pPool = nullptr;
};

// Walks the rows of a region that hold spans, top to bottom.
class CSpanRowIterator {
public:
    // At the first row with spans (the bottom row when there is none).
    static CSpanRowIterator Begin(const CSpanRegion& region);

    // Moves to the next row with spans, or past the bottom; returns the
    // position before the move.
    CSpanRowIterator operator++(int);
    // The region while the row lies within it, else null (the end).
    const CSpanRegion* Current() const;
    // The first span of the current row and the row number; null when the
    // row is outside the region or empty.
    const CSpanNode* FirstSpan(LONG* row) const;
    LONG GetRow() const { return m_nRow; }

private:
    CSpanRowIterator(const CSpanRegion* region, LONG row) : m_pRegion(region), m_nRow(row) {}
    LONG NextRowWithSpans(LONG from) const;

    const CSpanRegion* m_pRegion;
    LONG m_nRow;
};
