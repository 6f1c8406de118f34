#pragma once
// CProductionAudioMixer: mixes one output frame's audio during production:
// the frame's own block (the primary input) and up to 40 audio-clip
// sources, each at its volume with fades, into one block of the writer's
// format, through an embedded CAudioProcessor used as a multi-input mixer
// with gain ramps. Input 0 of the engine is the primary block, input i + 1
// source slot i; the gain entry of input k, channel c is k x channels + c.
// The mixer owns its sources. It also cross-fades the two blocks of a
// transition frame.
//
// Threads: only the producer calls it, on the UI thread, under no lock; its
// engine is its own (see AudioProcessor.h), so no two mixers share state.

#include <cstddef>
#include <vector>

#include "Platform/Win/Base/WaveFormat.h"
#include "Win32/Produce/AudioMixer.h"
#include "Win32/Sb/Audio/AudioProcessor.h"
#include "Win32/Sb/Media/FramePeriod.h"
#include "Win32/Utils/MediaTime.h"

class CMediaSource;
class CWaveBuffer;

class CProductionAudioMixer : public CAudioMixer {
public:
    static constexpr INT kCapacity = 40;

    // `span` is one block (one output frame); null formats take the
    // default of 11,025 Hz stereo 16-bit (the output format only when
    // `useOutputFormat` is set).
    CProductionAudioMixer(const CMediaTime& span, const WAVEFORMATEX* outputFormat, const WAVEFORMATEX* sourceFormat,
                          BOOL useOutputFormat);
    ~CProductionAudioMixer() override;

    // Takes the source into the first free slot; it fades in from 0 to its
    // volume over a second from when it starts. False (the caller keeps it)
    // when all are taken. With a frame period, `startSamples` (at the
    // source rate) places the source's sound against the next frame's
    // start to the sample: that many samples of silence come first (the
    // source is not read while a whole frame of them remains), or, when
    // negative, that many of its first samples are left out.
    bool AddSource(CMediaSource* source, LONGLONG startSamples = 0);
    // Whether the source in `slot` still waits for its start.
    bool IsWaiting(INT slot) const;
    bool HasFreeSlot() const;
    // Frees the source's slot without deleting the source.
    bool RemoveSource(CMediaSource* source);
    CMediaSource* GetSource(INT slot) const;
    // The highest occupied slot, 0 when there is none.
    INT GetLastUsedSlot() const;
    INT GetSourceCount() const;
    void ReleaseAllSources();
    // Mixes `primary` (source format) with one block of every source into
    // `output` (output format). Without a frame period the primary block's
    // length is mixed, and a source block shorter than it counts as silence
    // after its end.
    void Mix(const CWaveBuffer* primary, CWaveBuffer* output);
    // The output's frame: from now on each Mix takes exactly the next
    // frame's share of sound (FramePeriod, at the source rate) from the
    // primary block and from every source, whatever their blocks hold. What
    // a block holds beyond its frame's share waits for the next frame, so
    // that blocks rounded their own way neither gain nor lose sound, and
    // only a sound that has nothing more to give is padded with silence.
    void SetFramePeriod(const FramePeriod& period);
    // The last block of a production: appends to `output` (made larger
    // when needed) what the engine and the output's room held back, so that
    // the sound handed out comes to `total` output frames (padded with
    // silence or cut at the end), or with `total` -1 to as many as were
    // mixed in.
    void Flush(CWaveBuffer* output, LONGLONG total = -1);
    // Output frames mixed but not yet handed out.
    LONGLONG OwedFrames() const;
    // Where a new sound starts: brings the sound handed out and held so far
    // to `total` output frames, cutting what the blocks before ran over
    // (from what is still to be handed out) or padding with silence, so
    // that the new sound starts at its pictures' time however the frames'
    // blocks were rounded. The primary sound still waiting from the scene
    // before is dropped; the sources play on.
    void Realign(LONGLONG total);
    // Averages the two blocks 50/50 into the longer one, which *a then
    // names.
    void CrossFade(CWaveBuffer** a, CWaveBuffer** b, const WAVEFORMATEX* format, INT* ok);
    void FadeOutAll(INT frames);
    void RestartFadeIns();
    // The clip in `slot` plays again from its start, fading in again when
    // it fades in.
    void RepeatSource(INT slot);
    void RestartSourceFadeIn(INT slot, float rampSeconds);
    void FadeOutSource(INT slot, float seconds);
    // The clip in `slot` fades out over `seconds` from `into` seconds into
    // the sound of its current pass (from its start, or from where it
    // started again), once a pass: with a frame period, when that time
    // falls within the next frame mixed (or has passed), on its sample;
    // without one, at once. The time is the production's, whatever the
    // clip's reader has read ahead. Returns whether the fade was set now.
    bool FadeOutSourceWhenDue(INT slot, float seconds, double into);

    WAVEFORMATEX m_OutputFormat{WAVE_FORMAT_PCM, 2, 11025, 44100, 4, 16, 0};
    WAVEFORMATEX m_SourceFormat{WAVE_FORMAT_PCM, 2, 11025, 44100, 4, 16, 0};
    CMediaSource* m_pSources[kCapacity] = {};
    CWaveBuffer* m_pSilence = nullptr;
    INT m_nBlockDuration = 200000;
    CAudioProcessor m_Processor;
    INT m_nCapacity = kCapacity;

private:
    // Gain entries of every channel of engine input `input`.
    void SetInputGain(INT input, float target, float rampSeconds);
    void FadeIn(INT slot, float rampSeconds);
    void Deliver(const BYTE* mixed, std::size_t bytes, CWaveBuffer* output);
    // Queues `block` for engine input `input` and takes `bytes` from the
    // front of its queue, padded with silence, into that input's room.
    const BYTE* TakeShare(INT input, const CWaveBuffer* block, std::size_t bytes);
    void DropQueued(INT input);

    // Per slot: a source block padded with silence to the primary length.
    std::vector<BYTE> m_Padded[kCapacity];
    std::vector<BYTE> m_Mixed;
    // Mixed bytes the last output had no room for.
    std::vector<BYTE> m_Held;
    // With a period: the frames mixed so far, and per engine input the
    // sound given beyond the shares taken, then the share taken this frame.
    FramePeriod m_Period{};
    LONGLONG m_nFrames = 0;
    std::vector<BYTE> m_Queued[kCapacity + 1];
    std::vector<BYTE> m_Share[kCapacity + 1];
    // Per slot: samples of silence still ahead of the source's sound, and
    // samples of its sound still to leave out.
    LONGLONG m_nWait[kCapacity] = {};
    LONGLONG m_nDrop[kCapacity] = {};
    // Per slot: where on the engine's input clock (source frames mixed)
    // the sound of the clip's current pass starts, and whether its fade-out
    // is set for this pass.
    LONGLONG m_nPassStart[kCapacity] = {};
    bool m_bFadeOutSet[kCapacity] = {};
    // Source frames mixed and output frames handed out, from the start.
    LONGLONG m_nFramesIn = 0;
    LONGLONG m_nFramesOut = 0;
    // Output frames still to be cut from the next mixed sound, and the
    // frames realignment has added (less those it has cut) in all.
    LONGLONG m_nSkipFrames = 0;
    LONGLONG m_nShiftFrames = 0;
};
