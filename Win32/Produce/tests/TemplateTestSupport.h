#pragma once
// A codec registry of the tests' own compressors (handler and description,
// none with a configuration dialog or a state block) put in place for the
// life of the object, a combo box on a test dialog, and record blocks made
// from bytes.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Mfc/Mfc.h"
#include "Platform/Win/Controls/Controls.h"
#include "Platform/Win/Win32.h"
#include "Win32/Sb/Document/ProductionSettings.h"
#include "Win32/Utils/RecordBuffer.h"

namespace template_test {

inline std::vector<BYTE> BytesOf(const CRecordBuffer& record)
{
    BYTE* block = nullptr;
    DWORD capacity = 0;
    record.GetBlock(&block, &capacity);
    return std::vector<BYTE>(block, block + capacity);
}

// A copy of `bytes` as a record block whose capacity is their size.
inline std::unique_ptr<CRecordBuffer> RecordOf(const std::vector<BYTE>& bytes)
{
    auto record = std::make_unique<CRecordBuffer>();
    record->Allocate(static_cast<DWORD>(bytes.size()));
    BYTE* block = nullptr;
    DWORD capacity = 0;
    record->GetBlock(&block, &capacity);
    if (!bytes.empty())
        std::memcpy(block, bytes.data(), bytes.size());
    return record;
}

// The read-back form of a written variable-size record: its bytes after
// the leading word.
inline std::unique_ptr<CRecordBuffer> ReadBack(const std::vector<BYTE>& written)
{
    return RecordOf(std::vector<BYTE>(written.begin() + 4, written.end()));
}

struct FakeCompressor {
    DWORD handler;
    std::u16string description;
};

class FakeCodecs {
public:
    explicit FakeCodecs(std::vector<FakeCompressor> compressors) : m_previous(CodecRegistry::SetCurrent(&m_registry))
    {
        Table() = std::move(compressors);
    }
    ~FakeCodecs() { CodecRegistry::SetCurrent(m_previous); }
    FakeCodecs(const FakeCodecs&) = delete;
    FakeCodecs& operator=(const FakeCodecs&) = delete;

    // The ICINFO the document's list would hold for `handler`.
    static ICINFO InfoOf(DWORD handler)
    {
        ICINFO info{};
        info.dwSize = sizeof info;
        info.fccType = ICTYPE_VIDEO;
        info.fccHandler = handler;
        return info;
    }

private:
    static std::vector<FakeCompressor>& Table()
    {
        static std::vector<FakeCompressor> table;
        return table;
    }
    static const FakeCompressor* Find(DWORD handler)
    {
        for (const FakeCompressor& c : Table())
            if (c.handler == handler)
                return &c;
        return nullptr;
    }
    static void Fill(const FakeCompressor& c, ICINFO* info)
    {
        *info = InfoOf(c.handler);
        info->dwFlags = VIDCF_QUALITY;
        const size_t length = std::min<size_t>(c.description.size(), 127);
        std::copy(c.description.begin(), c.description.begin() + length, info->szDescription);
    }
    static BOOL Info(DWORD, DWORD handler, ICINFO* info)
    {
        const FakeCompressor* c = Find(handler);
        if (c)
            Fill(*c, info);
        return c != nullptr;
    }
    static HIC Open(DWORD, DWORD handler, UINT)
    {
        return reinterpret_cast<HIC>(const_cast<FakeCompressor*>(Find(handler)));
    }
    static LRESULT GetInfo(HIC hic, ICINFO* info, DWORD)
    {
        Fill(*reinterpret_cast<const FakeCompressor*>(hic), info);
        return sizeof(ICINFO);
    }
    static LRESULT Send(HIC, UINT msg, DWORD_PTR, DWORD_PTR)
    {
        return msg == ICM_CONFIGURE ? -1 : 0;
    }
    static LRESULT Close(HIC) { return ICERR_OK; }

    const CodecRegistry m_registry{Info, Open, GetInfo, Send, Close};
    const CodecRegistry* m_previous;
};

// The template list of a test dialog: a modeless dialog made from a
// template in memory with one drop-down list, attached to a CComboBox.
class TestCombo {
public:
    static constexpr WORD kComboId = 1020;

    TestCombo()
    {
        win::DialogTemplateBuilder dialog(WS_POPUP | WS_CAPTION, 0, 0, 200, 120, "Templates");
        dialog.Control("", kComboId, win::kComboBoxAtom, WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL, 10, 10,
                       150, 80);
        m_dialog = ::CreateDialogFromBytes(nullptr, dialog.Data(), dialog.Size(), nullptr, Ignore, 0);
        m_combo.Attach(::GetDlgItem(m_dialog, kComboId));
    }
    ~TestCombo()
    {
        m_combo.Detach();
        ::DestroyWindow(m_dialog);
    }
    TestCombo(const TestCombo&) = delete;
    TestCombo& operator=(const TestCombo&) = delete;

    CComboBox* operator->() { return &m_combo; }
    CComboBox* Get() { return &m_combo; }
    std::vector<std::string> Texts()
    {
        std::vector<std::string> texts;
        for (int i = 0; i < m_combo.GetCount(); ++i) {
            CString text;
            m_combo.GetLBText(i, text);
            texts.emplace_back(static_cast<LPCSTR>(text));
        }
        return texts;
    }

    bool IsReal() const { return m_combo.GetSafeHwnd() != nullptr; }

private:
    static INT_PTR CALLBACK Ignore(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

    HWND m_dialog = nullptr;
    CComboBox m_combo;
};

} // namespace template_test
