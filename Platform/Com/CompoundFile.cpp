#include "Platform/Com/Private/CompoundFile.h"

#include <cstring>
#include <new>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-output.h>

#include "Platform/Win/Base/WinError.h"

namespace com::detail {
namespace {

constexpr BYTE kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr size_t kMaxNameLength = 31;
// Each directory entry takes 128 bytes of the file.
constexpr size_t kDirectoryEntrySize = 128;
// Deeper nesting than any real file has is taken for a directory that loops.
constexpr int kMaxDepth = 256;

struct Unref {
    void operator()(void* object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template <typename T> using GsfPtr = std::unique_ptr<T, Unref>;

WORD Word(const BYTE* at) { return static_cast<WORD>(at[0] | (at[1] << 8)); }

char16_t Folded(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

// What reading may still take: the bytes of the file bound the streams'
// bytes and the directory entries, so a damaged file cannot make the
// reader allocate more than the file holds.
struct Budget {
    size_t bytes;
    size_t elements;
};

// A name of libgsf's as UTF-16; false for one that is not valid UTF-8.
bool ToUtf16(const char* name, std::u16string& wide)
{
    glong length = 0;
    gunichar2* converted = g_utf8_to_utf16(name, -1, nullptr, &length, nullptr);
    if (!converted)
        return false;
    wide.assign(reinterpret_cast<const char16_t*>(converted), static_cast<size_t>(length));
    g_free(converted);
    return true;
}

DWORD Dword(const BYTE* at) { return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<DWORD>(at[3]) << 24); }

// The directory of a file as its header and allocation table describe it.
// libgsf drops the entries it cannot use (a sibling that loops or does not
// exist, a stream longer than the file) and reads on; comparing what it
// handed over with this walk tells a damaged directory from a sound one.
class Directory {
public:
    Directory(const BYTE* data, size_t size)
        : m_data(data), m_sectorSize(size_t{1} << Word(data + 30)), m_sectors(size / m_sectorSize - 1)
    {
    }

    // The number of elements (storages and streams) reachable from the
    // root, each once; -1 when a chain or the tree is damaged.
    long CountElements() const
    {
        std::vector<BYTE> entries;
        DWORD sector = Dword(m_data + 0x30);
        for (size_t steps = 0; sector != kEndOfChain; ++steps) {
            if (sector >= m_sectors || steps >= m_sectors)
                return -1;
            const BYTE* at = Sector(sector);
            entries.insert(entries.end(), at, at + m_sectorSize);
            if (!Next(sector, &sector))
                return -1;
        }
        const size_t count = entries.size() / kDirectoryEntrySize;
        auto entry = [&](DWORD index) { return entries.data() + size_t{index} * kDirectoryEntrySize; };
        if (count == 0 || entry(0)[0x42] != kRootType)
            return -1;
        // The root has no siblings; libgsf would read the entries a damaged
        // root names beside it as further roots and lose them.
        if (Dword(entry(0) + 0x44) != kNoEntry || Dword(entry(0) + 0x48) != kNoEntry)
            return -1;
        std::vector<bool> seen(count, false);
        std::vector<DWORD> pending{Dword(entry(0) + 0x4C)};
        long elements = 0;
        while (!pending.empty()) {
            const DWORD index = pending.back();
            pending.pop_back();
            if (index == kNoEntry)
                continue;
            if (index >= count || seen[index])
                return -1;
            seen[index] = true;
            const BYTE type = entry(index)[0x42];
            if (type != kStorageType && type != kStreamType)
                return -1;
            ++elements;
            pending.push_back(Dword(entry(index) + 0x44));
            pending.push_back(Dword(entry(index) + 0x48));
            if (type == kStorageType)
                pending.push_back(Dword(entry(index) + 0x4C));
        }
        return elements;
    }

private:
    static constexpr DWORD kEndOfChain = 0xFFFFFFFE;
    static constexpr DWORD kNoEntry = 0xFFFFFFFF;
    static constexpr BYTE kStorageType = 1;
    static constexpr BYTE kStreamType = 2;
    static constexpr BYTE kRootType = 5;
    static constexpr size_t kHeaderTableEntries = 109;

    const BYTE* Sector(DWORD sector) const { return m_data + (size_t{sector} + 1) * m_sectorSize; }

    // The sector after `sector` in its chain.
    bool Next(DWORD sector, DWORD* next) const
    {
        const size_t perSector = m_sectorSize / 4;
        size_t tableIndex = sector / perSector;
        DWORD tableSector = 0;
        if (tableIndex < kHeaderTableEntries) {
            tableSector = Dword(m_data + 0x4C + 4 * tableIndex);
        } else {
            // The rest of the table's sectors are listed in a chain of
            // sectors whose last entry names the next one.
            tableIndex -= kHeaderTableEntries;
            DWORD listSector = Dword(m_data + 0x44);
            for (size_t steps = 0; tableIndex >= perSector - 1; ++steps) {
                if (listSector >= m_sectors || steps >= m_sectors)
                    return false;
                listSector = Dword(Sector(listSector) + 4 * (perSector - 1));
                tableIndex -= perSector - 1;
            }
            if (listSector >= m_sectors)
                return false;
            tableSector = Dword(Sector(listSector) + 4 * tableIndex);
        }
        if (tableSector >= m_sectors)
            return false;
        *next = Dword(Sector(tableSector) + 4 * (sector % perSector));
        return true;
    }

    const BYTE* m_data;
    size_t m_sectorSize;
    size_t m_sectors;
};

// libgsf reports what it finds wrong in a file through GLib's log; the
// reader answers with a code instead, so those messages are dropped.
void QuietLibgsf()
{
    static const bool quiet = [] {
        const auto levels = static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL);
        g_log_set_handler("libgsf:msole", levels, [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {},
                          nullptr);
        return true;
    }();
    (void)quiet;
}

HRESULT LoadChildren(GsfInfile* folder, StorageNode& node, Budget& budget, int depth)
{
    if (depth > kMaxDepth)
        return STG_E_DOCFILECORRUPT;
    const int count = gsf_infile_num_children(folder);
    if (count < 0)
        return STG_E_DOCFILECORRUPT;
    for (int i = 0; i < count; ++i) {
        if (budget.elements == 0)
            return STG_E_DOCFILECORRUPT;
        --budget.elements;
        const char* name = gsf_infile_name_by_index(folder, i);
        auto element = std::make_unique<StorageNode>();
        if (!name || !ToUtf16(name, element->name) || FAILED(CheckElementName(element->name)) ||
            node.Find(element->name))
            return STG_E_DOCFILECORRUPT;
        GsfPtr<GsfInput> child(gsf_infile_child_by_index(folder, i));
        if (!child)
            return STG_E_DOCFILECORRUPT;
        element->parent = &node;
        element->created = node.created;
        element->modified = node.modified;
        if (GSF_IS_INFILE(child.get()) && gsf_infile_num_children(GSF_INFILE(child.get())) >= 0) {
            element->storage = true;
            if (GSF_IS_INFILE_MSOLE(child.get()))
                gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(child.get()),
                                              reinterpret_cast<guint8*>(&element->clsid));
            if (HRESULT hr = LoadChildren(GSF_INFILE(child.get()), *element, budget, depth + 1); FAILED(hr))
                return hr;
        } else {
            const gsf_off_t size = gsf_input_size(child.get());
            if (size < 0 || static_cast<unsigned long long>(size) > budget.bytes)
                return STG_E_DOCFILECORRUPT;
            budget.bytes -= static_cast<size_t>(size);
            element->data.resize(static_cast<size_t>(size));
            if (size > 0 && !gsf_input_read(child.get(), static_cast<size_t>(size), element->data.data()))
                return STG_E_DOCFILECORRUPT;
        }
        node.children.push_back(std::move(element));
    }
    return S_OK;
}

HRESULT WriteChildren(GsfOutfile* folder, const StorageNode& node)
{
    for (const auto& element : node.children) {
        std::string name = WideToUtf8(element->name.c_str());
        GsfPtr<GsfOutput> child(gsf_outfile_new_child(folder, name.c_str(), element->storage));
        if (!child)
            return STG_E_WRITEFAULT;
        HRESULT hr = S_OK;
        if (element->storage) {
            gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(child.get()),
                                           reinterpret_cast<const guint8*>(&element->clsid));
            hr = WriteChildren(GSF_OUTFILE(child.get()), *element);
        } else if (!element->data.empty() &&
                   !gsf_output_write(child.get(), element->data.size(), element->data.data())) {
            hr = STG_E_WRITEFAULT;
        }
        if (!gsf_output_close(child.get()) && SUCCEEDED(hr))
            hr = STG_E_WRITEFAULT;
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

} // namespace

StorageNode* StorageNode::Find(std::u16string_view childName) const
{
    for (const auto& child : children)
        if (SameElementName(child->name, childName))
            return child.get();
    return nullptr;
}

bool StorageNode::OpenWithin() const
{
    if (opened > 0)
        return true;
    for (const auto& child : children)
        if (child->OpenWithin())
            return true;
    return false;
}

bool StorageNode::Contains(const StorageNode* other) const
{
    for (; other; other = other->parent)
        if (other == this)
            return true;
    return false;
}

bool StorageNode::SameAs(const StorageNode& other) const
{
    if (name != other.name || storage != other.storage || data != other.data || !(clsid == other.clsid) ||
        children.size() != other.children.size())
        return false;
    for (const auto& child : children) {
        const StorageNode* match = other.Find(child->name);
        if (!match || !child->SameAs(*match))
            return false;
    }
    return true;
}

bool SameElementName(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Folded(a[i]) != Folded(b[i]))
            return false;
    return true;
}

HRESULT CheckElementName(std::u16string_view name)
{
    if (name.empty() || name.size() > kMaxNameLength)
        return STG_E_INVALIDNAME;
    for (size_t i = 0; i < name.size(); ++i) {
        const char16_t c = name[i];
        if (c == 0 || c == u'/' || c == u'\\' || c == u':' || c == u'!')
            return STG_E_INVALIDNAME;
        // Surrogates only in pairs, so that the name has a UTF-8 form.
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 == name.size() || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF)
                return STG_E_INVALIDNAME;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return STG_E_INVALIDNAME;
        }
    }
    return S_OK;
}

bool HasCompoundHeader(const BYTE* data, size_t size)
{
    if (size < 512 || std::memcmp(data, kSignature, sizeof kSignature) != 0)
        return false;
    const WORD major = Word(data + 26);
    const WORD byteOrder = Word(data + 28);
    const WORD sectorShift = Word(data + 30);
    const WORD miniShift = Word(data + 32);
    const bool version3 = major == 3 && sectorShift == 9;
    // A version 4 header fills a whole 4096-byte sector.
    const bool version4 = major == 4 && sectorShift == 12 && size >= 4096;
    return byteOrder == 0xFFFE && miniShift == 6 && (version3 || version4);
}

HRESULT ReadCompoundFile(const BYTE* data, size_t size, StorageNode& root)
{
    if (!HasCompoundHeader(data, size))
        return STG_E_INVALIDHEADER;
    // libgsf drops the directory entries it cannot use and reads on, and
    // the memory of what it dropped is lost with them: a directory that our
    // own walk finds damaged is refused before libgsf reads it.
    const long elements = Directory(data, size).CountElements();
    if (elements < 0)
        return STG_E_DOCFILECORRUPT;
    QuietLibgsf();
    try {
        GsfPtr<GsfInput> input(gsf_input_memory_new(data, static_cast<gsf_off_t>(size), FALSE));
        if (!input)
            return E_OUTOFMEMORY;
        GsfPtr<GsfInfile> file(gsf_infile_msole_new(input.get(), nullptr));
        if (!file)
            return STG_E_DOCFILECORRUPT;
        root.storage = true;
        gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(file.get()), reinterpret_cast<guint8*>(&root.clsid));
        const size_t maxElements = size / kDirectoryEntrySize;
        Budget budget{size, maxElements};
        HRESULT hr = LoadChildren(file.get(), root, budget, 0);
        if (SUCCEEDED(hr) && elements != static_cast<long>(maxElements - budget.elements))
            hr = STG_E_DOCFILECORRUPT;
        if (FAILED(hr))
            root.children.clear();
        return hr;
    } catch (const std::bad_alloc&) {
        root.children.clear();
        return E_OUTOFMEMORY;
    }
}

HRESULT WriteCompoundFile(const StorageNode& root, std::vector<BYTE>& bytes)
{
    try {
        GsfPtr<GsfOutput> sink(gsf_output_memory_new());
        // 512-byte sectors and 64-byte mini sectors: version 3.
        GsfPtr<GsfOutfile> file(gsf_outfile_msole_new_full(sink.get(), 512, 64));
        if (!sink || !file)
            return E_OUTOFMEMORY;
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(file.get()), reinterpret_cast<const guint8*>(&root.clsid));
        HRESULT hr = WriteChildren(file.get(), root);
        if (!gsf_output_close(GSF_OUTPUT(file.get())) && SUCCEEDED(hr))
            hr = STG_E_WRITEFAULT;
        if (FAILED(hr))
            return hr;
        const gsf_off_t size = gsf_output_size(sink.get());
        const guint8* written = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink.get()));
        if (size < 0 || (size > 0 && !written))
            return STG_E_WRITEFAULT;
        bytes.assign(written, written + size);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

} // namespace com::detail
