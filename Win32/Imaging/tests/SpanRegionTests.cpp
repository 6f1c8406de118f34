/*
 * Checks span relations, the merging of spans within a row, the regions built from such rows, and
 * the node pool and list beneath them. A row is turned into text for exact cases, or into bits so
 * that random additions and unions can be compared with a plain bit set. Spans have inclusive
 * ends, so a span starting right after another ends touches it and the two become one, while a
 * missing coordinate keeps them apart. Region tests then cover row ranges, scaling, iteration and
 * copying.
 */
#include "Win32/Imaging/SpanRegion.h"

#include <gtest/gtest.h>

#include <bitset>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// "[a,b] [c,d]" of a row, first to last.
std::string Spans(const CSpanList& row)
{
    std::string text;
    for (const CSpanNode* n = row.GetHead(); n != nullptr; n = row.NextOf(n))
        text += (text.empty() ? "[" : " [") + std::to_string(n->span.start) + "," + std::to_string(n->span.end) + "]";
    return text;
}

std::string RowAfter(const std::vector<CSpan>& spans)
{
    CSpanRegion region(0, 0, 16);
    for (const CSpan& s : spans)
        region.AddSpan(0, s);
    return Spans(region.GetRow(0));
}

// Sorted, non-overlapping, non-touching spans.
bool RowInvariantHolds(const CSpanList& row)
{
    for (const CSpanNode* n = row.GetHead(); n != nullptr && row.NextOf(n) != nullptr; n = row.NextOf(n)) {
        // Inclusive ends make [0,4] [5,9] a violation, since 4 + 1 >= 5, while [0,4] [6,9] passes.
        if (n->span.start > n->span.end || n->span.end + 1 >= row.NextOf(n)->span.start)
            return false;
    }
    return true;
}

constexpr int kWidth = 96;

std::bitset<kWidth> Bits(const CSpanList& row)
{
    std::bitset<kWidth> bits;
    for (const CSpanNode* n = row.GetHead(); n != nullptr; n = row.NextOf(n)) {
        for (LONG x = n->span.start; x <= n->span.end; ++x)
            bits.set(static_cast<size_t>(x));
    }
    return bits;
}

CSpan RandomSpan(std::mt19937& random)
{
    // Starts reach 87 and lengths 8, so the highest coordinate is 94, within the 96 bits;
    // bitset::set throws for a position outside.
    const LONG start = static_cast<LONG>(random() % (kWidth - 8));
    return CSpan{start, start + static_cast<LONG>(random() % 8)};
}

TEST(SpanRegion, RelationCodesFollowTheirConditions)
{
    const struct {
        CSpan a, b;
        // Read against b = [6,9]: a lies apart on the left (6) or right (9), touches it (7, 10),
        // overlaps one side of it (8, 11), covers it with one shared edge (5), equals it (4), or
        // lies within it, sharing the start (2), the end (3) or neither (1).
        INT code;
    } cases[] = {
        {{0, 3}, {6, 9}, 6},  {{2, 9}, {6, 9}, 5},  {{2, 5}, {6, 9}, 7},  {{2, 6}, {6, 9}, 8},
        {{6, 12}, {6, 9}, 5}, {{10, 12}, {6, 9}, 10}, {{11, 12}, {6, 9}, 9}, {{7, 12}, {6, 9}, 11},
        {{6, 9}, {6, 9}, 4},  {{6, 7}, {6, 9}, 2},  {{8, 9}, {6, 9}, 3},  {{7, 8}, {6, 9}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpanRelation(c.a, c.b), c.code) << c.a.start << "," << c.a.end;
}

TEST(SpanRegion, AddSpanMergesWhatTouchesAndKeepsGaps)
{
    EXPECT_EQ(RowAfter({{0, 4}, {5, 9}}), "[0,9]");
    EXPECT_EQ(RowAfter({{0, 4}, {6, 9}}), "[0,4] [6,9]");
    EXPECT_EQ(RowAfter({{0, 4}, {6, 8}, {12, 15}, {3, 20}}), "[0,20]");
    EXPECT_EQ(RowAfter({{0, 10}, {5, 6}}), "[0,10]");
    EXPECT_EQ(RowAfter({{10, 12}, {0, 2}, {5, 6}}), "[0,2] [5,6] [10,12]");
    EXPECT_EQ(RowAfter({{0, 2}, {10, 12}, {4, 8}}), "[0,2] [4,8] [10,12]");
    // 9 + 1 = 10 meets [10,12], whereas coordinate 3 is missing between [0,2] and the new span.
    EXPECT_EQ(RowAfter({{0, 2}, {10, 12}, {4, 9}}), "[0,2] [4,12]");
    EXPECT_EQ(RowAfter({{5, 3}}), "") << "a span ending before it starts is no span";
}

TEST(SpanRegion, AddSpanAndUnionMatchABitSetReference)
{
    // The fixed seed gives the same spans on each run, so a failing round can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        CSpanRegion a(0, 0, 16);
        CSpanRegion b(0, 0, 16);
        std::bitset<kWidth> ra;
        std::bitset<kWidth> rb;
        for (int i = 0; i < 12; ++i) {
            const CSpan s = RandomSpan(random);
            CSpanRegion& r = i % 2 ? a : b;
            r.AddSpan(0, s);
            for (LONG x = s.start; x <= s.end; ++x)
                (i % 2 ? ra : rb).set(static_cast<size_t>(x));
            ASSERT_TRUE(RowInvariantHolds(r.GetRow(0))) << Spans(r.GetRow(0));
            ASSERT_EQ(Bits(r.GetRow(0)), i % 2 ? ra : rb);
        }
        a.Union(b);
        ASSERT_TRUE(RowInvariantHolds(a.GetRow(0))) << Spans(a.GetRow(0));
        ASSERT_EQ(Bits(a.GetRow(0)), ra | rb);
        a.Union(a);
        ASSERT_EQ(Bits(a.GetRow(0)), ra | rb) << "a region united with itself stays";
    }
}

TEST(SpanRegion, UnionTakesOnlyTheRowsBothHave)
{
    CSpanRegion a(2, 4, 16);
    CSpanRegion b(0, 9, 16);
    for (LONG y = 0; y <= 9; ++y)
        b.AddSpan(y, {y, y + 1});
    // Rows 1 and 5 lie outside 2 to 4, so these additions leave no span; the union then brings in
    // rows 2, 3 and 4 of b, giving the count of 3.
    a.AddSpan(1, {0, 0});
    a.AddSpan(5, {0, 0});
    a.Union(b);
    EXPECT_EQ(a.GetSpanCount(), 3);
    EXPECT_EQ(Spans(a.GetRow(3)), "[3,4]");
}

TEST(SpanRegion, SetRowRangeKeepsTheRowsThatStay)
{
    CSpanRegion region(0, 4, 16);
    for (LONG y = 0; y <= 4; ++y)
        region.AddSpan(y, {y * 10, y * 10 + 2});
    // Rows 3 and 4 are in both ranges and keep their spans, rows 5 to 7 start empty, and the spans
    // of rows 0 to 2 go away.
    ASSERT_TRUE(region.SetRowRange(3, 7));
    EXPECT_EQ(region.GetRowCount(), 5);
    EXPECT_EQ(Spans(region.GetRow(3)), "[30,32]");
    EXPECT_EQ(Spans(region.GetRow(4)), "[40,42]");
    EXPECT_EQ(Spans(region.GetRow(5)), "");
    EXPECT_EQ(region.GetSpanCount(), 2);

    EXPECT_FALSE(region.SetRowRange(0, 0x7FFFFFFF)) << "more rows than a region holds";
    EXPECT_FALSE(region.SetRowRange(5, 4));
    // A refused range changes nothing: the rows set above are still there.
    EXPECT_EQ(region.GetTop(), 3);
    EXPECT_EQ(region.GetSpanCount(), 2);
}

TEST(SpanRegion, ScaleRoundsHalfAwayAndMergesWhatMeets)
{
    CSpanRegion region(10, 19, 16);
    region.AddSpan(10, {3, 4});
    region.AddSpan(11, {7, 7});
    std::unique_ptr<CSpanRegion> scaled(region.Scale(2.0, 0.5));
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->GetTop(), 5);
    EXPECT_EQ(scaled->GetBottom(), 9);
    // A span scales as the stretch from its start up to its end plus one: 3 * 2 = 6 and (4 + 1) *
    // 2 - 1 = 9. Row 11 maps to 5.5, which rounds to 6, so its span is not in row 5.
    EXPECT_EQ(Spans(scaled->GetRow(5)), "[6,9]");

    for (const double factor : {1e-11, 1e-12, 0.0, -1.0}) {
        EXPECT_EQ(region.Scale(factor, 1.0), nullptr) << factor;
        EXPECT_EQ(region.Scale(1.0, factor), nullptr) << factor;
    }
    EXPECT_EQ(region.Scale(1e9, 1e9), nullptr) << "more rows than a region holds";
    // 3 * 1e9 exceeds the LONG maximum of 2147483647, so the spans cannot be kept, yet the ten
    // rows can.
    std::unique_ptr<CSpanRegion> wide(region.Scale(1e9, 1.0));
    ASSERT_NE(wide, nullptr) << "spans beyond the coordinate range are dropped";
    EXPECT_EQ(Spans(wide->GetRow(10)), "");
    CSpanRegion empty(0, 9, 16);
    EXPECT_EQ(empty.Scale(2.0, 2.0), nullptr);
}

TEST(SpanRegion, PoolMakesItsSecondBlockOnTheSixteenthAllocationAndFreesIt)
{
    CNodePool pool(16);
    std::vector<CSpanNode*> nodes;
    // A block of 16 serves 15 allocations before the pool grows; giving back the sixteenth node
    // lets the second block go.
    for (int i = 0; i < 15; ++i)
        nodes.push_back(pool.Alloc());
    EXPECT_EQ(pool.GetBlockCount(), 1);
    nodes.push_back(pool.Alloc());
    EXPECT_EQ(pool.GetBlockCount(), 2);
    pool.Free(nodes.back());
    EXPECT_EQ(pool.GetBlockCount(), 1);
    CSpanNode stranger;
    pool.Free(&stranger);
    for (int i = 0; i < 15; ++i)
        pool.Free(nodes[static_cast<size_t>(i)]);
    EXPECT_TRUE(pool.HoldsOnlyReserved());
    CSpanNode* ring = pool.AllocLinked(nullptr);
    EXPECT_EQ(ring->pNext, ring);
    pool.Free(ring);
}

TEST(SpanRegion, ListOperationsKeepTheTail)
{
    // Declared before the list, so the pool outlives the nodes the list takes from it.
    CNodePool pool(16);
    CSpanList list(&pool, false);
    list.AddTail({5, 6});
    list.AddTail({1, 2});
    list.AddTail({3, 4});
    list.Sort([](const CSpan& a, const CSpan& b) -> INT { return a.start - b.start; });
    EXPECT_EQ(Spans(list), "[1,2] [3,4] [5,6]");
    EXPECT_EQ(list.GetTail()->span.start, 5);
    list.Reverse();
    EXPECT_EQ(Spans(list), "[5,6] [3,4] [1,2]");
    EXPECT_EQ(list.GetTail()->span.start, 1);
    CSpan popped;
    list.PopTail(popped);
    EXPECT_EQ(popped.start, 1);
    list.PopHead(popped);
    EXPECT_EQ(popped.start, 5);
    // The new node follows the old tail, so the tail must move to it; RemoveTail below depends on
    // that.
    list.InsertAfter(list.GetTail(), {9, 9});
    EXPECT_EQ(Spans(list), "[3,4] [9,9]");
    EXPECT_TRUE(list.RemoveTail());
    EXPECT_TRUE(list.RemoveHead());
    EXPECT_FALSE(list.RemoveHead());
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(SpanRegion, IteratorVisitsTheRowsWithSpans)
{
    CSpanRegion region(0, 9, 16);
    EXPECT_TRUE(region.IsEmpty());
    region.AddSpan(2, {1, 1});
    region.AddSpan(7, {4, 5});
    // Row 12 is outside the region and adds nothing, so the iterator stops at rows 2 and 7.
    region.AddSpan(12, {0, 0});
    EXPECT_FALSE(region.IsEmpty());
    std::vector<LONG> rows;
    for (CSpanRowIterator it = CSpanRowIterator::Begin(region); it.Current() != nullptr; it++) {
        LONG row = -1;
        ASSERT_NE(it.FirstSpan(&row), nullptr);
        rows.push_back(row);
    }
    EXPECT_EQ(rows, (std::vector<LONG>{2, 7}));

    region.ClearRows();
    EXPECT_TRUE(region.IsEmpty());
    CSpanRowIterator empty = CSpanRowIterator::Begin(region);
    EXPECT_EQ(empty.FirstSpan(nullptr), nullptr);
    empty++;
    EXPECT_EQ(empty.Current(), nullptr);

    CSpanRegion rowless(0, -1, 16);
    EXPECT_FALSE(rowless.IsValid());
    EXPECT_TRUE(rowless.IsEmpty());
    EXPECT_EQ(CSpanRowIterator::Begin(rowless).Current(), nullptr);
}

TEST(SpanRegion, CopiesAreDeep)
{
    CSpanRegion region(3, 5, 16);
    // Gaps of two coordinates keep the 40 spans from merging, and they need more nodes than a
    // block of 16 has.
    for (LONG i = 0; i < 40; ++i)
        region.AddSpan(4, {i * 3, i * 3});
    for (const bool sizeFromContent : {false, true}) {
        CSpanRegion copy(region, sizeFromContent);
        EXPECT_EQ(copy.GetTop(), 3);
        EXPECT_EQ(copy.GetSpanCount(), 40);
        // 40 spans plus one node give 41 when the block size is taken from the content; otherwise
        // the source's size of 16 is used.
        EXPECT_EQ(copy.GetPool()->GetNodesPerBlock(), sizeFromContent ? 41 : 16);
        copy.ClearRows();
        EXPECT_EQ(region.GetSpanCount(), 40);
    }
    CSpanRegion other(0, 0, 16);
    other = region;
    EXPECT_EQ(other.GetRowCount(), 3);
    EXPECT_EQ(Spans(other.GetRow(4)), Spans(region.GetRow(4)));
}

} // namespace
