/*
 * Turns a result code into an English sentence for display. AMGetErrorTextA looks the code up in a
 * constant table, kTexts, and copies the matching text into the caller's buffer, cut short if need
 * be. Nothing is allocated and no state changes between calls, so it can be called from several
 * threads at once as long as each has its own buffer.
 */
#include <cstring>

#include "Platform/Com/ComApi.h"
#include "Platform/DShow/Api/DShowErrors.h"

namespace {

// ERROR_DEVICE_NOT_CONNECTED.
constexpr DWORD kErrorDeviceNotConnected = 1167;

// One row of the table. The text is a string literal that lives as long as the program, so the
// pointer never needs freeing.
struct ErrorText {
    HRESULT code;
    const char* text;
};

// Codes are compared as whole HRESULT values, so a plain Win32 error has to be wrapped first: 1167
// is 0x48F and is found as 0x8007048F, not as 1167. Success codes (VFW_S_...) have rows too, but
// S_OK and S_FALSE have none. Several codes share one sentence, as VFW_E_NO_DECOMPRESSOR and
// VFW_S_VIDEO_NOT_RENDERED do, so a text cannot be mapped back to its code. Mind names that look
// alike: VFW_E_INVALIDMEDIATYPE and VFW_E_INVALID_MEDIA_TYPE are different codes with different
// texts.
constexpr ErrorText kTexts[] = {
    {E_UNEXPECTED, "Catastrophic failure."},
    {E_NOTIMPL, "Not implemented."},
    {E_OUTOFMEMORY, "Not enough memory is available to complete this operation."},
    {E_INVALIDARG, "The parameter is incorrect."},
    {E_NOINTERFACE, "No such interface supported."},
    {E_POINTER, "Invalid pointer."},
    {E_HANDLE, "The handle is invalid."},
    {E_ABORT, "The operation was aborted."},
    {E_FAIL, "Unspecified error."},
    {E_ACCESSDENIED, "Access is denied."},
    {REGDB_E_CLASSNOTREG, "Class not registered."},
    {CLASS_E_NOAGGREGATION, "Class does not support aggregation."},
    {CLASS_E_CLASSNOTAVAILABLE, "The class is not available from the module."},
    {CO_E_DLLNOTFOUND, "The module of the class could not be found."},
    {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "The system cannot find the file specified."},
    {HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), "The system cannot find the path specified."},
    // What a capture device that stops working or is pulled out answers.
    {HRESULT_FROM_WIN32(ERROR_GEN_FAILURE), "A device attached to the system is not functioning."},
    {HRESULT_FROM_WIN32(kErrorDeviceNotConnected), "The device is not connected."},
    {VFW_E_INVALIDMEDIATYPE, "An invalid media type was specified."},
    {VFW_E_INVALIDSUBTYPE, "An invalid media subtype was specified."},
    {VFW_E_NEED_OWNER, "This object can only be created as an aggregated object."},
    {VFW_E_ENUM_OUT_OF_SYNC, "The enumerator has become invalid."},
    {VFW_E_ALREADY_CONNECTED, "At least one of the pins involved in the operation is already connected."},
    {VFW_E_FILTER_ACTIVE, "This operation cannot be performed because the filter is active."},
    {VFW_E_NO_TYPES, "One of the specified pins supports no media types."},
    {VFW_E_NO_ACCEPTABLE_TYPES, "There is no common media type between these pins."},
    {VFW_E_INVALID_DIRECTION, "Two pins of the same direction cannot be connected together."},
    {VFW_E_NOT_CONNECTED, "The operation cannot be performed because the pins are not connected."},
    {VFW_E_NO_ALLOCATOR, "No sample buffer allocator is available."},
    {VFW_E_RUNTIME_ERROR, "A run-time error occurred."},
    {VFW_E_BUFFER_NOTSET, "No buffer space has been set."},
    {VFW_E_BUFFER_OVERFLOW, "The buffer is not big enough."},
    {VFW_E_BADALIGN, "An invalid alignment was specified."},
    {VFW_E_ALREADY_COMMITTED, "Cannot change allocated memory while the filter is active."},
    {VFW_E_BUFFERS_OUTSTANDING, "One or more buffers are still active."},
    {VFW_E_NOT_COMMITTED, "Cannot allocate a sample when the allocator is not active."},
    {VFW_E_SIZENOTSET, "Cannot allocate memory because no size has been set."},
    {VFW_E_NO_CLOCK, "Cannot lock for synchronization because no clock has been defined."},
    {VFW_E_NO_SINK, "Quality messages could not be sent because no quality sink has been defined."},
    {VFW_E_NO_INTERFACE, "A required interface has not been implemented."},
    {VFW_E_NOT_FOUND, "An object or name was not found."},
    {VFW_E_CANNOT_CONNECT, "No combination of intermediate filters could be found to make the connection."},
    {VFW_E_CANNOT_RENDER, "No combination of filters could be found to render the stream."},
    {VFW_E_CHANGING_FORMAT, "Could not change formats dynamically."},
    {VFW_E_STATE_CHANGED, "The state changed while waiting to process the sample."},
    {VFW_E_NOT_STOPPED, "The operation could not be performed because the filter is not stopped."},
    {VFW_E_NOT_PAUSED, "The operation could not be performed because the filter is not paused."},
    {VFW_E_NOT_RUNNING, "The operation could not be performed because the filter is not running."},
    {VFW_E_WRONG_STATE, "The operation could not be performed because the filter is in the wrong state."},
    {VFW_E_START_TIME_AFTER_END, "The sample start time is after the sample end time."},
    {VFW_E_INVALID_RECT, "The supplied rectangle is invalid."},
    {VFW_E_TYPE_NOT_ACCEPTED, "This pin cannot use the supplied media type."},
    {VFW_E_SAMPLE_REJECTED, "This sample cannot be rendered."},
    {VFW_E_SAMPLE_REJECTED_EOS, "This sample cannot be rendered because the end of the stream has been reached."},
    {VFW_E_DUPLICATE_NAME, "An attempt to add a filter with a duplicate name failed."},
    {VFW_S_DUPLICATE_NAME, "An attempt to add a filter with a duplicate name succeeded with a modified name."},
    {VFW_E_TIMEOUT, "A time-out has expired."},
    {VFW_E_INVALID_FILE_FORMAT, "The file format is invalid."},
    {VFW_E_ENUM_OUT_OF_RANGE, "The list has already been exhausted."},
    {VFW_E_CIRCULAR_GRAPH, "The filter graph is circular."},
    {VFW_E_NOT_ALLOWED_TO_SAVE, "Updates are not allowed in this state."},
    {VFW_E_TIME_ALREADY_PASSED, "An attempt was made to queue a command for a time in the past."},
    {VFW_E_ALREADY_CANCELLED, "The queued command has already been canceled."},
    {VFW_E_CORRUPT_GRAPH_FILE, "Cannot render the file because it is corrupt."},
    {VFW_E_ADVISE_ALREADY_SET, "An overlay advise link already exists."},
    {VFW_S_STATE_INTERMEDIATE, "The state transition has not completed."},
    {VFW_E_NO_ADVISE_SET, "No advise link has been set."},
    {VFW_E_UNKNOWN_FILE_TYPE, "The media type of this file is not recognized."},
    {VFW_E_CANNOT_LOAD_SOURCE_FILTER, "The source filter for this file could not be loaded."},
    {VFW_S_PARTIAL_RENDER, "Some of the streams in this movie are in an unsupported format."},
    {VFW_E_FILE_TOO_SHORT, "A file appeared to be incomplete."},
    {VFW_E_INVALID_FILE_VERSION, "The version number of the file is invalid."},
    {VFW_S_SOME_DATA_IGNORED, "The file contained some property settings that were not used."},
    {VFW_S_CONNECTIONS_DEFERRED, "Some connections have failed and have been deferred."},
    {VFW_E_INVALID_CLSID, "This file is corrupt: it contains an invalid class identifier."},
    {VFW_E_INVALID_MEDIA_TYPE, "This file is corrupt: it contains an invalid media type."},
    {VFW_E_SAMPLE_TIME_NOT_SET, "No time stamp has been set for this sample."},
    {VFW_S_RESOURCE_NOT_NEEDED, "The resource specified is no longer needed."},
    {VFW_E_MEDIA_TIME_NOT_SET, "No media time stamp has been set for this sample."},
    {VFW_E_NO_TIME_FORMAT_SET, "No media time format has been selected."},
    {VFW_S_MEDIA_TYPE_IGNORED, "Cannot play back the video stream: no suitable decompressor could be found."},
    {VFW_E_NO_DECOMPRESSOR, "Cannot play back the video stream: no suitable decompressor could be found."},
    {VFW_E_NO_AUDIO_HARDWARE, "Cannot play back the audio stream: no audio hardware is available."},
    {VFW_S_VIDEO_NOT_RENDERED, "Cannot play back the video stream: no suitable decompressor could be found."},
    {VFW_S_AUDIO_NOT_RENDERED, "Cannot play back the audio stream: no audio hardware is available."},
    {VFW_E_UNSUPPORTED_AUDIO, "Cannot play back the audio stream: the audio format is not supported."},
    {VFW_E_UNSUPPORTED_VIDEO, "Cannot play back the video stream: the video format is not supported."},
    {VFW_E_NOT_IN_GRAPH, "Cannot perform the requested function on an object that is not in the filter graph."},
    {VFW_S_ESTIMATED, "The value returned had to be estimated."},
    {VFW_E_NO_TIME_FORMAT, "Cannot get or set time related information on an object that is using a time "
                           "format of TIME_FORMAT_NONE."},
    {VFW_E_READ_ONLY, "The connection cannot be made because the stream is read only and the filter alters the "
                      "data."},
    {VFW_E_BUFFER_UNDERFLOW, "The buffer is not full enough."},
    {VFW_E_UNSUPPORTED_STREAM, "Cannot play back the file: the format is not supported."},
    {VFW_E_NO_TRANSPORT, "Pins cannot connect because they do not support the same transport."},
    {VFW_S_STREAM_OFF, "The stream has been turned off."},
    {VFW_S_CANT_CUE, "The graph cannot be cued because of lack of or corrupt data."},
    {VFW_S_NO_STOP_TIME, "The stop time for the sample was not set."},
    {VFW_E_NO_CAPTURE_HARDWARE, "Cannot capture: no suitable capture hardware is available."},
    {VFW_S_NO_MORE_ITEMS, "The end of the list has been reached."},
};

} // namespace

// Writes the text for the code into the buffer and returns its length without the terminator. The
// size counts characters and includes room for the terminator. A return of 0 means that no text
// was written: the arguments were unusable, the code is unknown, or the buffer had room for the
// terminator only.
DWORD AMGetErrorTextA(HRESULT hr, LPSTR buffer, DWORD size)
{
    // The size is tested here because the truncation below computes size - 1, which for an
    // unsigned 0 would wrap to a huge length.
    if (!buffer || size == 0)
        return 0;
    // A linear search is enough for a table of this size, and rows may stand in any order. If a
    // code were listed twice, the first row would win.
    for (const ErrorText& entry : kTexts) {
        if (entry.code != hr)
            continue;
        // One character is reserved for the terminator. "Invalid pointer." has 16 characters: a
        // size of 17 takes it whole, a size of 16 cuts it to 15, and a size of 5 leaves "Inva" and
        // returns 4. A shortened text is not reported in any other way.
        size_t length = std::strlen(entry.text);
        if (length >= size)
            length = size - 1;
        // The length is now at most size - 1, so both the copy and the terminator stay inside the
        // buffer. The texts are plain ASCII, so a cut cannot split a character.
        std::memcpy(buffer, entry.text, length);
        buffer[length] = '\0';
        // This is the number of characters copied, not the full length of the text, so a caller
        // can append right after it.
        return static_cast<DWORD>(length);
    }
    // For an unknown code the buffer is left untouched, not even terminated. A caller must test
    // the return value before reading it, and supply its own wording, such as the code in
    // hexadecimal.
    return 0;
}
