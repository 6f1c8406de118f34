/*
 * Builds the fixed-size line and control records that the mixer devices hand out, and converts
 * between a volume with a balance and the levels of two channels. The record builders derive ids
 * from the line's number, so a control id alone later leads back to its line. SplitBalance and
 * JoinBalance are each other's reverse up to integer rounding. Nothing here keeps state.
 */
#include <algorithm>
#include <cstring>

#include "Platform/Outside/RecordingMixer/MixerDevice.h"

namespace outside::mixer {
namespace {

// Takes the array by reference so that its size is known. Longer names are cut to N - 1 bytes,
// which may fall inside a multibyte character, and strncpy fills the rest with zeros.
template <size_t N> void CopyName(char (&to)[N], const char* from)
{
    std::strncpy(to, from ? from : "", N - 1);
    to[N - 1] = '\0';
}

} // namespace

RecordingMixerControl VolumeRecord(int line, const char* name, DWORD value, DWORD range, DWORD steps, LONG balance,
                                   bool stereo)
{
    RecordingMixerControl control{};
    CopyName(control.name, name);
    control.controlId = VolumeId(line);
    control.controlType = kVolume;
    control.value = value;
    control.valueRange = range;
    control.upperBound = static_cast<DWORD>(kBalanceRight);
    // The bound of -100 travels as an unsigned value, 4294967196; a reader casts it back to LONG,
    // as with the balance below.
    control.lowerBound = static_cast<DWORD>(kBalanceLeft);
    control.secondValue = static_cast<DWORD>(balance);
    control.stepCount = steps;
    control.displayFlags = kShowVolume | (stereo ? kShowBalance : 0);
    return control;
}

RecordingMixerControl SelectionRecord(int line, const char* name, DWORD type, DWORD value)
{
    RecordingMixerControl control{};
    CopyName(control.name, name);
    control.controlId = SelectionId(line);
    control.controlType = type;
    control.value = value;
    control.valueRange = 1;
    control.upperBound = 1;
    control.stepCount = 1;
    control.displayFlags = line == 0 ? kFirstLineSelection : kLineSelection;
    return control;
}

RecordingMixerLine LineRecord(int line, const std::string& name)
{
    RecordingMixerLine record{};
    CopyName(record.name, name.c_str());
    record.lineId = LineId(line);
    return record;
}

void SplitBalance(LONG value, LONG balance, LONG* left, LONG* right)
{
    balance = std::clamp(balance, kBalanceLeft, kBalanceRight);
    // Widened because the product with 100 overflows 32 bits once the value passes 21474836. Value
    // 200 with balance 50 gives left 200 * 50 / 100 = 100 and right 200.
    const long long full = value;
    *left = static_cast<LONG>(balance > 0 ? full * (kBalanceRight - balance) / kBalanceRight : full);
    *right = static_cast<LONG>(balance < 0 ? full * (kBalanceRight + balance) / kBalanceRight : full);
}

void JoinBalance(LONG left, LONG right, LONG* value, LONG* balance)
{
    *value = std::max(left, right);
    // Also keeps the division below from a zero divisor. Two silent channels carry no lean, so a
    // balance is lost once the volume reaches 0.
    if (*value <= 0 || left == right) {
        *balance = 0;
        return;
    }
    // The quieter side's share of the louder gives how far the balance leans.
    const long long quiet = std::min(left, right);
    // Left 100 and right 200 give (200 - 100) * 100 / 200 = 50, positive because the right is
    // louder.
    const LONG lean = static_cast<LONG>((static_cast<long long>(*value) - quiet) * kBalanceRight / *value);
    *balance = left < right ? lean : -lean;
}

} // namespace outside::mixer
