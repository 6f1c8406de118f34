#pragma once
// CMediaTypeRecord: one DirectShow media type kept in a template, with its
// format block, both in task memory (CreateMediaType / DeleteMediaType).
// A record always holds a media type; the default is uncompressed VYUY
// video, 352 x 240 at 29.97 frames per second.
//
// Serialised form (GetRecordSize = cbFormat + 84): [cbFormat + 80][72]
// [the media type's 32-bit layout, 72 bytes][cbFormat][the format block].
// The 72 bytes are written field by field; the pointers pUnk and pbFormat
// are stored as zero words and mean nothing on reading.

#include "Platform/DShow/DShow.h"
#include "Platform/Mm/MmTypes.h"
#include "Win32/Utils/RecordBuffer.h"

class CMediaTypeRecord {
public:
    static constexpr DWORD kStoredTypeSize = 72;
    static constexpr DWORD kHeaderSize = 84;

    CMediaTypeRecord();
    explicit CMediaTypeRecord(const AM_MEDIA_TYPE& type);
    // A record that IsValidRecord refuses gives the default media type.
    explicit CMediaTypeRecord(const CRecordBuffer& record);
    virtual ~CMediaTypeRecord();

    CMediaTypeRecord(const CMediaTypeRecord&) = delete;
    CMediaTypeRecord& operator=(const CMediaTypeRecord&) = delete;

    // Whether `record` holds a whole serialised media type: its stored
    // counts agree and lie inside the block.
    static bool IsValidRecord(const CRecordBuffer& record);

    AM_MEDIA_TYPE* SetMediaType(const AM_MEDIA_TYPE& type);
    AM_MEDIA_TYPE* GetFormat(BYTE** format) const;
    bool IsVideo() const;
    DWORD GetRecordSize() const;
    CRecordBuffer* ToRecord() const;

    // The frame accessors apply to video with a VIDEOINFOHEADER only; else
    // the setters change nothing and answer 0, the getters answer 0.
    int SetFrameRate(double fps);
    double GetFrameRate() const;
    int SetFrameSize(INT width, INT height);
    void GetFrameSize(INT* width, INT* height) const;

    AM_MEDIA_TYPE* m_pMediaType = nullptr;

private:
    VIDEOINFOHEADER* VideoInfo() const;
};
