/*
 * Presents the capture side of one ALSA card as lines with a selection control, a volume control
 * or both. OpenAlsaMixer reduces a PCM name to a card, opens it and hands it to an AlsaMixer,
 * whose constructor fixes the list of lines. From then on callers read and set controls by id
 * while a watcher thread waits for changes made elsewhere. Both paths compare the card with the
 * same last-seen values under one lock, and pass the differing control ids to the listener after
 * that lock is released.
 */
#include "Platform/Outside/RecordingMixer/AlsaMixer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace outside::mixer {
namespace {

using Element = AlsaMixerApi::Element;

bool SameText(const std::string& a, const std::string& b)
{
    // The size test comes first because std::equal reads as many characters of b as a has. The
    // casts keep bytes above 127 from reaching tolower as negative values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A source list is an enumerated capture element that chooses which input is recorded. It becomes
// m_source and not a line of its own.
bool IsSourceList(AlsaMixerApi& api, Element element)
{
    const std::string name = api.Name(element);
    return api.IsCaptureEnumerated(element) && (SameText(name, "Capture Source") || SameText(name, "Input Source"));
}

// m_lines and m_source are set in the constructor and stay unchanged, so they are read without a
// lock. m_lock guards the card and m_seen; m_listenLock guards the listener.
class AlsaMixer final : public MixerDevice {
public:
    explicit AlsaMixer(std::unique_ptr<AlsaMixerApi> api) : m_api(std::move(api))
    {
        for (Element element : m_api->Elements()) {
            if (!m_api->IsActive(element))
                continue;
            if (IsSourceList(*m_api, element)) {
                m_source = element;
                continue;
            }
            // An element with neither a capture volume nor a capture switch gets no line, so
            // playback-only elements are left out.
            if (!m_api->HasCaptureVolume(element) && !m_api->HasCaptureSwitch(element))
                continue;
            Line line{element, m_api->Name(element)};
            // Elements may share a name and differ by index: the second "Mic", index 1, is shown
            // as "Mic 1", while index 0 stays "Mic".
            if (const int index = m_api->Index(element))
                line.name += " " + std::to_string(index);
            line.volume = m_api->HasCaptureVolume(element);
            line.captureSwitch = m_api->HasCaptureSwitch(element);
            line.mono = m_api->IsCaptureMono(element);
            m_lines.push_back(line);
        }
        // Lines without a switch of their own are tied to the source list item of the same name.
        // The comparison takes the element's plain name, since the index added to line.name would
        // spoil the match.
        if (m_source) {
            const std::vector<std::string> items = m_api->EnumItems(m_source);
            for (Line& line : m_lines)
                for (size_t item = 0; item < items.size() && !line.captureSwitch; ++item)
                    if (SameText(items[item], m_api->Name(line.element)))
                        line.sourceItem = static_cast<int>(item);
        }
        // The first snapshot must precede the watcher, which compares against it; no lock is
        // needed while no other thread exists. If the pipe cannot be made, the mixer works without
        // a watcher and still reports changes made through SetControl.
        m_seen = Snapshot();
        if (::pipe(m_wake) == 0)
            m_watcher = std::thread([this] { Watch(); });
    }

    ~AlsaMixer() override
    {
        if (m_watcher.joinable()) {
            // The watcher sleeps in poll without a timeout, so a byte in the pipe is what wakes it
            // to end. It must be joined before the pipe is closed and the members it uses are
            // destroyed.
            const char stop = 1;
            ssize_t written = ::write(m_wake[1], &stop, 1);
            (void)written;
            m_watcher.join();
        }
        for (int fd : m_wake)
            if (fd >= 0)
                ::close(fd);
    }

    std::vector<RecordingMixerLine> Lines() override
    {
        std::vector<RecordingMixerLine> lines;
        for (size_t line = 0; line < m_lines.size(); ++line)
            lines.push_back(LineRecord(static_cast<int>(line), m_lines[line].name));
        return lines;
    }

    HRESULT Controls(DWORD lineId, std::vector<RecordingMixerControl>& controls) override
    {
        const int line = LineOfId(lineId);
        if (line < 0 || line >= static_cast<int>(m_lines.size()))
            return E_INVALIDARG;
        const Line& l = m_lines[static_cast<size_t>(line)];
        std::lock_guard<std::mutex> guard(m_lock);
        controls.clear();
        // A capture switch takes precedence over a source list item, so a line has at most one
        // selection control. SetControl, GetControl and Snapshot choose in the same order and must
        // stay in step.
        if (l.captureSwitch)
            controls.push_back(SelectionRecord(line, "Capture", kMute, m_api->CaptureSwitch(l.element) ? 1 : 0));
        else if (l.sourceItem >= 0)
            controls.push_back(SelectionRecord(line, "Select", kMux, Selected(l) ? 1 : 0));
        if (l.volume) {
            long minimum = 0, maximum = 0;
            m_api->CaptureVolumeRange(l.element, &minimum, &maximum);
            const auto range = static_cast<DWORD>(std::max(0L, maximum - minimum));
            LONG value = 0, balance = 0;
            ReadVolume(l, &value, &balance);
            controls.push_back(VolumeRecord(line, "Volume", static_cast<DWORD>(value), range, range, balance, !l.mono));
        }
        return S_OK;
    }

    HRESULT SetControl(DWORD controlId, DWORD value, DWORD secondValue) override
    {
        const Line* line = LineOf(controlId);
        if (!line)
            return E_INVALIDARG;
        std::vector<DWORD> changed;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (IsVolume(controlId)) {
                if (!line->volume)
                    return E_INVALIDARG;
                long minimum = 0, maximum = 0;
                m_api->CaptureVolumeRange(line->element, &minimum, &maximum);
                // Controls count from 0, whatever range the card uses. With a card range of 10 to
                // 41 the control runs from 0 to 31; a value of 40 is clamped to 31, and the
                // minimum is added back when writing.
                const LONG full = static_cast<LONG>(std::clamp<long>(static_cast<long>(value), 0, maximum - minimum));
                LONG left = 0, right = 0;
                SplitBalance(full, line->mono ? 0 : static_cast<LONG>(secondValue), &left, &right);
                m_api->SetCaptureVolume(line->element, AlsaMixerApi::kLeft, minimum + left);
                if (!line->mono)
                    m_api->SetCaptureVolume(line->element, AlsaMixerApi::kRight, minimum + right);
            } else if (line->captureSwitch) {
                m_api->SetCaptureSwitch(line->element, value != 0);
            } else if (line->sourceItem >= 0) {
                // Choosing one item deselects the previous one, so a value of 0 has nothing to
                // write and still returns S_OK.
                if (value)
                    m_api->SetEnumItem(m_source, line->sourceItem);
            } else {
                return E_INVALIDARG;
            }
            // Taking the changes here also catches side effects, such as the line that lost the
            // selection, and updates m_seen so the watcher does not report them again.
            changed = TakeChanges();
        }
        Report(changed);
        return S_OK;
    }

    HRESULT GetControl(DWORD controlId, DWORD* value, DWORD* secondValue) override
    {
        if (!value || !secondValue)
            return E_POINTER;
        const Line* line = LineOf(controlId);
        if (!line)
            return E_INVALIDARG;
        std::lock_guard<std::mutex> guard(m_lock);
        *secondValue = 0;
        if (IsVolume(controlId)) {
            if (!line->volume)
                return E_INVALIDARG;
            LONG full = 0, balance = 0;
            ReadVolume(*line, &full, &balance);
            *value = static_cast<DWORD>(full);
            *secondValue = static_cast<DWORD>(balance);
        } else if (line->captureSwitch) {
            *value = m_api->CaptureSwitch(line->element) ? 1 : 0;
        } else if (line->sourceItem >= 0) {
            *value = Selected(*line) ? 1 : 0;
        } else {
            return E_INVALIDARG;
        }
        return S_OK;
    }

    void Listen(Listener listener) override
    {
        std::lock_guard<std::mutex> guard(m_listenLock);
        m_listener = std::move(listener);
    }

private:
    // sourceItem is the line's position in the source list, or -1 when it has none.
    struct Line {
        Element element = nullptr;
        std::string name;
        bool volume = false;
        bool captureSwitch = false;
        bool mono = false;
        int sourceItem = -1;
    };
    using Values = std::map<DWORD, std::pair<DWORD, DWORD>>;

    // Volume controls have even ids and selection controls odd ones.
    static bool IsVolume(DWORD controlId) { return controlId % 2 == 0; }

    const Line* LineOf(DWORD controlId) const
    {
        const int line = LineOfControl(controlId);
        return line >= 0 && line < static_cast<int>(m_lines.size()) ? &m_lines[static_cast<size_t>(line)] : nullptr;
    }

    // Called under the lock.
    bool Selected(const Line& line) { return m_source && m_api->EnumItem(m_source) == line.sourceItem; }
    // Gives the volume counted from the card's minimum. A mono line uses its left value for both
    // sides, so they come out equal. Needs the lock once the watcher runs.
    void ReadVolume(const Line& line, LONG* value, LONG* balance)
    {
        long minimum = 0, maximum = 0;
        m_api->CaptureVolumeRange(line.element, &minimum, &maximum);
        const auto left = static_cast<LONG>(m_api->CaptureVolume(line.element, AlsaMixerApi::kLeft) - minimum);
        const auto right =
            line.mono ? left : static_cast<LONG>(m_api->CaptureVolume(line.element, AlsaMixerApi::kRight) - minimum);
        JoinBalance(std::max<LONG>(left, 0), std::max<LONG>(right, 0), value, balance);
    }
    Values Snapshot()
    {
        Values values;
        for (size_t i = 0; i < m_lines.size(); ++i) {
            const Line& line = m_lines[i];
            const int n = static_cast<int>(i);
            if (line.captureSwitch)
                values[SelectionId(n)] = {m_api->CaptureSwitch(line.element) ? 1u : 0u, 0u};
            else if (line.sourceItem >= 0)
                values[SelectionId(n)] = {Selected(line) ? 1u : 0u, 0u};
            if (line.volume) {
                LONG value = 0, balance = 0;
                ReadVolume(line, &value, &balance);
                values[VolumeId(n)] = {static_cast<DWORD>(value), static_cast<DWORD>(balance)};
            }
        }
        return values;
    }
    // The controls whose values differ from the last look; under the lock.
    std::vector<DWORD> TakeChanges()
    {
        Values now = Snapshot();
        std::vector<DWORD> changed;
        for (const auto& [id, value] : now) {
            auto before = m_seen.find(id);
            if (before == m_seen.end() || before->second != value)
                changed.push_back(id);
        }
        m_seen = std::move(now);
        return changed;
    }
    // Must be called without m_lock, so that the listener can call GetControl. The listener runs
    // with m_listenLock held and must not call Listen or SetControl, which take it too.
    void Report(const std::vector<DWORD>& changed)
    {
        std::lock_guard<std::mutex> guard(m_listenLock);
        if (m_listener)
            for (DWORD id : changed)
                m_listener(kControlChange, id);
    }

    void Watch()
    {
        for (;;) {
            std::vector<pollfd> fds;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                fds = m_api->PollDescriptors();
            }
            // The pipe goes last, so fds.back() is the stop signal and the card's descriptors are
            // all those before it.
            fds.push_back(pollfd{m_wake[0], POLLIN, 0});
            if (::poll(fds.data(), fds.size(), -1) < 0)
                continue;
            if (fds.back().revents)
                return;
            // A card that went away stops being watched.
            if (std::any_of(fds.begin(), fds.end() - 1,
                            [](const pollfd& fd) { return (fd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0; }))
                return;
            std::vector<DWORD> changed;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_api->HandleEvents();
                changed = TakeChanges();
            }
            Report(changed);
        }
    }

    std::unique_ptr<AlsaMixerApi> m_api;
    std::vector<Line> m_lines;
    Element m_source = nullptr;
    std::mutex m_lock;
    Values m_seen;
    std::mutex m_listenLock;
    Listener m_listener;
    int m_wake[2] = {-1, -1};
    std::thread m_watcher;
};

} // namespace

// "sysdefault:CARD=PCH,DEV=0" gives "hw:CARD=PCH" and "plughw:1,0" gives "hw:1". Names without
// "CARD=" or a numeric card, such as "hw:PCH", fall back to "default".
std::string AlsaMixerCardOf(const std::string& pcmName)
{
    const size_t card = pcmName.find("CARD=");
    if (card != std::string::npos) {
        const size_t end = pcmName.find(',', card);
        return "hw:" + pcmName.substr(card, end == std::string::npos ? std::string::npos : end - card);
    }
    for (const char* prefix : {"hw:", "plughw:"}) {
        const std::string p(prefix);
        if (pcmName.compare(0, p.size(), p) == 0) {
            const std::string number = pcmName.substr(p.size(), pcmName.find(',') - p.size());
            if (!number.empty() && std::all_of(number.begin(), number.end(), ::isdigit))
                return "hw:" + number;
        }
    }
    return "default";
}

std::unique_ptr<MixerDevice> OpenAlsaMixer(std::unique_ptr<AlsaMixerApi> api, const std::string& card)
{
    // The card must be open before AlsaMixer is built, since its constructor lists the elements.
    // On failure the api is destroyed and the caller gets null.
    if (!api || !api->Open(card))
        return nullptr;
    return std::make_unique<AlsaMixer>(std::move(api));
}

std::unique_ptr<MixerDevice> OpenAlsaMixer(const std::string& pcmName)
{
    return OpenAlsaMixer(MakeAlsaMixerApi(), AlsaMixerCardOf(pcmName));
}

} // namespace outside::mixer
