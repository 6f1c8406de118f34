// The three template readers (dialogs, menus, accelerator tables) against
// damaged bytes: the fixture's templates mutated by a seeded generator,
// and a table of inputs found worth keeping. Every input sits right before
// an inaccessible page, so a read past its end stops the test.

#include <cstring>
#include <vector>

#include "Platform/Win/Controls/DialogTemplate.h"
#include "Platform/Win/Controls/tests/ControlsTestSupport.h"
#include "tests/support/GuardedBytes.h"

namespace {

using namespace controls_test;

using test_support::GuardedBytes;

// xorshift64*: the same inputs on every run.
class Mutator {
public:
    // The seed must not be 0: shifting and xoring zero gives zero again, and every number drawn
    // would be 0.
    explicit Mutator(uint64_t seed) : m_state(seed) {}

    uint64_t Next()
    {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return m_state * 0x2545F4914F6CDD1DULL;
    }
    // A limit of 0 gives 0 without drawing a number, which avoids a division by zero. Otherwise
    // the result lies in 0 to limit - 1.
    size_t Below(size_t limit) { return limit ? static_cast<size_t>(Next() % limit) : 0; }

    // Works on a copy, so a seed template stays intact for later rounds. One to four edits are
    // made, each at a random place.
    std::vector<BYTE> Mutate(const std::vector<BYTE>& seed)
    {
        std::vector<BYTE> bytes = seed;
        static constexpr BYTE kInteresting[] = {0x00, 0xFF, 0x7F, 0x80, 0x01, 0xFE};
        const size_t edits = 1 + Below(4);
        // A cut can leave no bytes at all, and then the remaining edits are skipped because there
        // is no place left to change.
        for (size_t i = 0; i < edits && !bytes.empty(); ++i) {
            const size_t at = Below(bytes.size());
            switch (Below(5)) {
            case 0:
                bytes[at] ^= static_cast<BYTE>(1u << Below(8));
                break;
            case 1:
                bytes[at] = kInteresting[Below(sizeof kInteresting)];
                break;
            case 2:
                // Cuts the input at the chosen place, which may be 0 and leave it empty.
                bytes.resize(at);
                break;
            case 3: {
                // A counted field or a name marker made large.
                const size_t even = at & ~size_t{1};
                if (even + 1 < bytes.size())
                    bytes[even] = bytes[even + 1] = 0xFF;
                break;
            }
            default:
                bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(at), bytes.begin() + static_cast<ptrdiff_t>(at),
                             bytes.begin() + static_cast<ptrdiff_t>(at + Below(bytes.size() - at)));
                break;
            }
        }
        return bytes;
    }

private:
    uint64_t m_state;
};

std::vector<BYTE> Copy(const win::ResourceBytes& bytes) { return {bytes.data, bytes.data + bytes.size}; }

constexpr int kRounds = 20000;

class TemplateFuzz : public ControlsTest {};

TEST_F(TemplateFuzz, DamagedDialogTemplatesAreReadWithinTheirBytes)
{
    GuardedBytes guard(1 << 16);
    ASSERT_TRUE(guard.Ready());
    const std::vector<std::vector<BYTE>> seeds = {
        Copy(win::FindDialogTemplate(Fixture(), MAKEINTRESOURCEA(IDD_ALL))),
        Copy(win::FindDialogTemplate(Fixture(), MAKEINTRESOURCEA(IDD_CHILD))),
    };
    // A fixed seed makes a failure come back in the same round with the same bytes.
    Mutator mutator(22);
    // One description serves all rounds, so items left over from an earlier template would count
    // against the bound below.
    win::DialogDescription description;
    for (int round = 0; round < kRounds; ++round) {
        // The rounds take the seeds in turn: even rounds damage the first template, odd rounds the
        // second.
        const std::vector<BYTE> bytes = mutator.Mutate(seeds[static_cast<size_t>(round) % seeds.size()]);
        const BYTE* placed = guard.Place(bytes);
        if (win::ReadDialogTemplate(placed, bytes.size(), &description)) {
            // An item header is 18 bytes, so 100 bytes can hold at most 5 items. Refusing the
            // input is an equally good outcome; the bound applies only when the reader accepts it.
            EXPECT_LE(description.items.size(), bytes.size() / 18) << "every item takes its header's bytes";
        }
    }
}

// Returning FALSE leaves every message to the dialog manager's default handling.
INT_PTR CALLBACK SilentDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

TEST_F(TemplateFuzz, DamagedDialogTemplatesMakeADialogOrFailCleanly)
{
    GuardedBytes guard(1 << 16);
    ASSERT_TRUE(guard.Ready());
    const std::vector<BYTE> seed = Copy(win::FindDialogTemplate(Fixture(), MAKEINTRESOURCEA(IDD_ALL)));
    Mutator mutator(2022);
    for (int round = 0; round < 300; ++round) {
        const std::vector<BYTE> bytes = mutator.Mutate(seed);
        const BYTE* placed = guard.Place(bytes);
        // Cleared first, so that a nonzero code after a failure must have been set during this
        // call and not by an earlier round.
        SetLastError(0);
        HWND dialog = CreateDialogFromBytes(Fixture(), placed, bytes.size(), nullptr, SilentDialog, 0);
        if (dialog) {
            DestroyWindow(dialog);
        } else {
            EXPECT_NE(GetLastError(), 0u) << "round " << round;
        }
    }
    // Delivers whatever the dialogs left in the queue before the test ends.
    PumpUntilIdle();
}

TEST_F(TemplateFuzz, DamagedMenuTemplatesAreReadWithinTheirBytes)
{
    GuardedBytes guard(1 << 16);
    ASSERT_TRUE(guard.Ready());
    const std::vector<std::vector<BYTE>> seeds = {
        Copy(win::FindMenuTemplate(Fixture(), MAKEINTRESOURCEA(128))),
        // MENUEX: version 1, offset 4, a popup "P" holding item "X" id 9.
        {1, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x81, 0, 'P', 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0x80, 0, 'X', 0, 0, 0},
    };
    Mutator mutator(128);
    std::vector<win::MenuTemplateItem> items;
    for (int round = 0; round < kRounds; ++round) {
        const std::vector<BYTE> bytes = mutator.Mutate(seeds[static_cast<size_t>(round) % seeds.size()]);
        const BYTE* placed = guard.Place(bytes);
        items.clear();
        // The result is ignored, since either answer is allowed for damaged bytes; what is tested
        // is that reading stays in front of the inaccessible page. The same bytes then go through
        // the path that builds a real menu, which the caller has to destroy.
        win::ReadMenuTemplate(placed, bytes.size(), &items);
        if (HMENU menu = LoadMenuFromBytes(placed, bytes.size()))
            DestroyMenu(menu);
    }
}

TEST_F(TemplateFuzz, DamagedAcceleratorTablesAreReadWithinTheirBytes)
{
    GuardedBytes guard(1 << 16);
    ASSERT_TRUE(guard.Ready());
    const std::vector<BYTE> seed = Copy(win::FindAcceleratorTable(Fixture(), MAKEINTRESOURCEA(128)));
    // An empty seed would come back empty from every mutation, and the test would pass without
    // reading a single entry.
    ASSERT_FALSE(seed.empty());
    Mutator mutator(57600);
    std::vector<ACCEL> entries;
    for (int round = 0; round < kRounds; ++round) {
        const std::vector<BYTE> bytes = mutator.Mutate(seed);
        const BYTE* placed = guard.Place(bytes);
        entries.clear();
        if (win::ReadAcceleratorTable(placed, bytes.size(), &entries)) {
            // Each entry takes 8 bytes in the table, so 20 bytes may give 2 entries but never 3.
            // Clearing the list each round keeps the count to this input alone.
            EXPECT_LE(entries.size() * 8, bytes.size());
        }
    }
}

// Inputs worth keeping: each must be refused.
TEST_F(TemplateFuzz, KeptInputsAreRefused)
{
    GuardedBytes guard(4096);
    ASSERT_TRUE(guard.Ready());
    // One refused input: a label for the failure message, the raw bytes, and the number that picks
    // the reader.
    struct Kept {
        const char* what;
        std::vector<BYTE> bytes;
        int reader; // 0 dialog, 1 menu, 2 accelerators
    };
    // Each input breaks one rule. The first dialog has 10 of the 18 header bytes. The second
    // counts one item, but its header and three empty words for menu, class and title use up all
    // 24 bytes. The popup's 0x90 joins the popup and last-item flags with no items after it. The
    // 8-byte accelerator entry is complete, yet its flags of 0x01 lack the 0x80 that marks the
    // last one.
    const Kept kept[] = {
        {"a dialog header cut short", {0xC0, 0x00, 0xC8, 0x80, 0, 0, 0, 0, 1, 0}, 0},
        {"a dialog counting an item it lacks",
         {0, 0, 0xC8, 0x80, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 100, 0, 50, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"a dialog title without its terminator", {0, 0, 0xC8, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 0, 50, 0, 0, 0, 0, 0, 'A', 0}, 0},
        {"a menu version past 1", {2, 0, 0, 0}, 1},
        {"a popup without items", {0, 0, 0, 0, 0x90, 0, 'P', 0, 0, 0}, 1},
        {"a menu text without its terminator", {0, 0, 0, 0, 0x80, 0, 5, 0, 'A', 0}, 1},
        {"an accelerator table of half an entry", {0x01, 0, 'N', 0}, 2},
        {"an accelerator table without a last entry", {0x01, 0, 'N', 0, 0, 0xE1, 0, 0}, 2},
        {"nothing", {}, 2},
    };
    // Each reader gets a fresh output object, so nothing carries over from one input to the next.
    // The label in the message tells which input was wrongly accepted.
    for (const Kept& k : kept) {
        const BYTE* placed = guard.Place(k.bytes);
        bool read = false;
        if (k.reader == 0) {
            win::DialogDescription description;
            read = win::ReadDialogTemplate(placed, k.bytes.size(), &description);
        } else if (k.reader == 1) {
            std::vector<win::MenuTemplateItem> items;
            read = win::ReadMenuTemplate(placed, k.bytes.size(), &items);
        } else {
            std::vector<ACCEL> entries;
            read = win::ReadAcceleratorTable(placed, k.bytes.size(), &entries);
        }
        EXPECT_FALSE(read) << k.what;
    }
}

} // namespace
