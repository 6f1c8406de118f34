// AlsaMixerApi over libasound's simple mixer (snd_mixer_selem_*).

#include <alsa/asoundlib.h>

#include "Platform/Outside/RecordingMixer/AlsaMixer.h"

namespace outside::mixer {
namespace {

// Turns the opaque handle back into the libasound element pointer that Elements put in it. Only
// handles from Elements of a mixer that is still open may come in, since nothing here can check
// them.
snd_mixer_elem_t* Elem(AlsaMixerApi::Element element)
{
    return static_cast<snd_mixer_elem_t*>(const_cast<void*>(element));
}

snd_mixer_selem_channel_id_t ChannelOf(AlsaMixerApi::Channel channel)
{
    return channel == AlsaMixerApi::kRight ? SND_MIXER_SCHN_FRONT_RIGHT : SND_MIXER_SCHN_FRONT_LEFT;
}

class LibAsoundMixer final : public AlsaMixerApi {
public:
    // Closing the mixer frees its elements, so handles given out by Elements end with this object.
    // The pointer is null when Open was not called or failed, and then there is nothing to close.
    ~LibAsoundMixer() override
    {
        if (m_mixer)
            snd_mixer_close(m_mixer);
    }

    bool Open(const std::string& card) override
    {
        if (snd_mixer_open(&m_mixer, 0) < 0) {
            m_mixer = nullptr;
            return false;
        }
        // The order matters: the card is attached, the simple element class registered, and only
        // then does the load fill the element list. The first failing step skips the rest.
        if (snd_mixer_attach(m_mixer, card.c_str()) < 0 || snd_mixer_selem_register(m_mixer, nullptr, nullptr) < 0 ||
            snd_mixer_load(m_mixer) < 0) {
            snd_mixer_close(m_mixer);
            // Cleared so that the destructor does not close the same mixer a second time.
            m_mixer = nullptr;
            return false;
        }
        return true;
    }
    std::vector<Element> Elements() override
    {
        std::vector<Element> elements;
        for (snd_mixer_elem_t* e = snd_mixer_first_elem(m_mixer); e; e = snd_mixer_elem_next(e))
            elements.push_back(e);
        return elements;
    }
    std::string Name(Element element) override
    {
        const char* name = snd_mixer_selem_get_name(Elem(element));
        // A std::string must not be built from a null pointer, so a missing name becomes an empty
        // one.
        return name ? name : "";
    }
    int Index(Element element) override { return static_cast<int>(snd_mixer_selem_get_index(Elem(element))); }
    bool IsActive(Element element) override { return snd_mixer_selem_is_active(Elem(element)) != 0; }
    bool HasCaptureVolume(Element element) override { return snd_mixer_selem_has_capture_volume(Elem(element)) != 0; }
    bool HasCaptureSwitch(Element element) override { return snd_mixer_selem_has_capture_switch(Elem(element)) != 0; }
    bool IsCaptureMono(Element element) override { return snd_mixer_selem_is_capture_mono(Elem(element)) != 0; }
    bool IsCaptureEnumerated(Element element) override
    {
        return snd_mixer_selem_is_enumerated(Elem(element)) && snd_mixer_selem_is_enum_capture(Elem(element));
    }
    void CaptureVolumeRange(Element element, long* minimum, long* maximum) override
    {
        // A failed query gives the range 0 to 0, so callers read defined values and see a volume
        // with no steps.
        if (snd_mixer_selem_get_capture_volume_range(Elem(element), minimum, maximum) < 0)
            *minimum = *maximum = 0;
    }
    long CaptureVolume(Element element, Channel channel) override
    {
        // The call's result is ignored; the starting 0 is what a failed read that writes nothing
        // returns.
        long value = 0;
        snd_mixer_selem_get_capture_volume(Elem(element), ChannelOf(channel), &value);
        return value;
    }
    void SetCaptureVolume(Element element, Channel channel, long value) override
    {
        snd_mixer_selem_set_capture_volume(Elem(element), ChannelOf(channel), value);
    }
    bool CaptureSwitch(Element element) override
    {
        int on = 0;
        // The left channel stands for the whole element. SetCaptureSwitch writes all channels
        // alike, so the two agree after a set.
        snd_mixer_selem_get_capture_switch(Elem(element), SND_MIXER_SCHN_FRONT_LEFT, &on);
        return on != 0;
    }
    void SetCaptureSwitch(Element element, bool on) override
    {
        snd_mixer_selem_set_capture_switch_all(Elem(element), on ? 1 : 0);
    }
    std::vector<std::string> EnumItems(Element element) override
    {
        std::vector<std::string> items;
        const int count = snd_mixer_selem_get_enum_items(Elem(element));
        // An item's place in the vector is its number for EnumItem and SetEnumItem, so an item
        // whose name cannot be read still adds an entry. A negative count, libasound's error,
        // skips the loop and gives an empty list.
        for (int i = 0; i < count; ++i) {
            // Zero-filled, with one byte held back from the call, so the name ends in a zero even
            // when it is cut at 63 bytes.
            char name[64] = {};
            snd_mixer_selem_get_enum_item_name(Elem(element), static_cast<unsigned>(i), sizeof name - 1, name);
            items.emplace_back(name);
        }
        return items;
    }
    int EnumItem(Element element) override
    {
        // A failed read returns -1, which matches no item, because 0 is a valid item number.
        unsigned item = 0;
        return snd_mixer_selem_get_enum_item(Elem(element), SND_MIXER_SCHN_FRONT_LEFT, &item) < 0
                   ? -1
                   : static_cast<int>(item);
    }
    void SetEnumItem(Element element, int item) override
    {
        // Tries every channel id there is, and ignores the results because an element refuses the
        // channels it lacks.
        for (int channel = 0; channel <= SND_MIXER_SCHN_LAST; ++channel)
            snd_mixer_selem_set_enum_item(Elem(element), static_cast<snd_mixer_selem_channel_id_t>(channel),
                                          static_cast<unsigned>(item));
    }
    std::vector<pollfd> PollDescriptors() override
    {
        const int count = snd_mixer_poll_descriptors_count(m_mixer);
        // A negative count is an error code; without the clamp its conversion to size_t would ask
        // for an enormous vector.
        std::vector<pollfd> fds(static_cast<size_t>(std::max(count, 0)));
        if (count > 0 && snd_mixer_poll_descriptors(m_mixer, fds.data(), static_cast<unsigned>(count)) < 0)
            fds.clear();
        return fds;
    }
    // Takes in what made the descriptors ready. Left unread, the events would keep them ready and
    // a waiting poll would return at once.
    void HandleEvents() override { snd_mixer_handle_events(m_mixer); }

private:
    snd_mixer_t* m_mixer = nullptr;
};

} // namespace

// The result holds no mixer yet: Open must succeed before Elements, PollDescriptors or
// HandleEvents is called, as they pass the handle on unchecked.
std::unique_ptr<AlsaMixerApi> MakeAlsaMixerApi() { return std::make_unique<LibAsoundMixer>(); }

} // namespace outside::mixer
