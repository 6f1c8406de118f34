/*
 * Ties a material to a file on disk and turns failures to read that file into words for the user.
 * A material read from a document first resolves its path, then lets FindDocumentMedia change it,
 * and only then takes the stamp that HasChanged later compares. Readers are made through
 * CMediaFile; MakeMediaReader turns its result into a message, and OpenMediaReader shows that
 * message through the shell. The picture format keeps its defaults until ReadFormat is given a
 * reader.
 */
#include "Win32/Sb/Document/FileMaterial.h"

#include <memory>

#include "Platform/Mfc/AfxMessageBox.h"
#include "Platform/Win/Kernel/Files.h"
#include "Platform/Win/Kernel/Time.h"
#include "Platform/Win/User/MessageBox.h"
#include "Win32/Sb/Document/ShellServices.h"
#include "Win32/Sb/Media/MediaFile.h"
#include "Win32/Sb/Media/MediaSource.h"
#include "Win32/Sb/Media/RdxViewer.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/MessageBoxes.h"

namespace {

// The language string that tells the user why a reader could not be made,
// by the reader factory's result.
struct OpenFailureMessage {
    INT result;
    UINT message;
};

constexpr OpenFailureMessage kOpenFailureMessages[] = {
    {257, 3021}, {258, 3021}, {259, 3022}, {260, 3023}, {261, 3024}, {262, 3025}, {263, 3026}, {265, 3028},
};
constexpr UINT kOtherOpenFailureMessage = 3027;

constexpr char kVerifyCaption[] = "PRAXOVELLE";
constexpr UINT kPictureFailureMessage = 2022;

// A linear search of the table: result 260 finds message 3023, while 264 has no row and gets 3027.
UINT OpenFailureMessageOf(INT result)
{
    for (const OpenFailureMessage& row : kOpenFailureMessages) {
        if (row.result == result)
            return row.message;
    }
    return kOtherOpenFailureMessage;
}

// Why the file at `path`, which is there, is no media file, judged without
// opening it: the reader factory's result for a folder, pipe or device, or
// for a file of a type no reader reads; 0 for a missing file and for one
// that may be read.
INT UnusableMediaResult(const CString& path)
{
    // A missing file counts as 0 here so that FindDocumentMedia sends it to the missing-media
    // search instead of the replacement question.
    if (path.IsEmpty() || !FileExistsStr(path))
        return 0;
    // Tested before DetectType, so a folder, pipe or device is turned away without its type being
    // looked at.
    if (!IsOrdinaryFile(path))
        return CMediaFile::kNotAFile;
    CMediaFile file(path);
    INT type = CMediaFile::kTypeNone;
    if (const INT detected = file.DetectType(&type); detected != CMediaFile::kOk)
        return detected;
    // Detection can succeed with a type outside these three; such a file is reported as an unknown
    // extension.
    const bool read =
        type == CMediaFile::kTypeVideo || type == CMediaFile::kTypeStill || type == CMediaFile::kTypeAudio;
    return read ? 0 : CMediaFile::kUnknownExtension;
}

} // namespace

FileMaterial::FileMaterial(INT kind, LPCSTR path, double frameRate, const CMediaTime& duration, INT storedFlag)
    : Material(kind, path, frameRate, duration, storedFlag, 0)
{
    RefreshStamp();
}

FileMaterial::FileMaterial(const CString& documentPath, const CProfile* profile, LPCSTR section)
    : Material(documentPath, profile, section)
{
    // A file material has a fixed end. If the section was stored open-ended, the base constructor
    // has already set the duration to zero, and clearing the flag here leaves that zero in place.
    m_bOpenEnded = 0;
    // With an empty document path, as for the clipboard, the path stays as stored and the user is
    // not asked.
    if (!documentPath.IsEmpty()) {
        ResolveRelativePath(documentPath, m_strPath);
        FindDocumentMedia(m_strPath, 0, 1);
    }
    // Must follow the search above, which may have pointed the path at another file; a stamp of
    // the old path would make the material look changed at once.
    RefreshStamp();
}

INT FileMaterial::IsFileBased() const
{
    return 1;
}

void FileMaterial::GetSize(INT size[2]) const
{
    size[0] = m_nWidth;
    size[1] = m_nHeight;
}

INT FileMaterial::GetBitDepth() const
{
    return m_nBitDepth;
}

CMediaSource* FileMaterial::CreateReader() const
{
    CMediaSource* reader = nullptr;
    // The result code is not needed here: the pointer alone tells whether a reader was made, and
    // the caller owns it.
    CMediaFile file(m_strPath);
    file.CreateReader(&reader);
    // The reader reads the scene's own sound only while the material's audio
    // switch is on.
    if (reader != nullptr)
        reader->SetMute(GetAudioEnabled() ? 0 : 1);
    return reader;
}

INT FileMaterial::CanCreateReader() const
{
    return 1;
}

INT FileMaterial::Verify()
{
    CMediaSource* reader = nullptr;
    INT answer = 0;
    // The reader is made only as a test. MakeMediaReader sets the pointer to null on failure, so
    // the delete below holds for both outcomes.
    const INT result = OpenMediaReader(m_strPath, &reader, "", kVerifyCaption, &answer, 0);
    delete reader;
    return result;
}

INT FileMaterial::HasChanged()
{
    if (m_bChanged)
        return 1;
    // An unreadable file stamps as empty, so a file that disappears after it was stamped counts as
    // changed, while one that was missing then and still is does not.
    return GetFileStamp() == m_strStamp ? 0 : 1;
}

INT FileMaterial::AcknowledgeChange()
{
    // The answer must be taken before the stamp is refreshed; afterwards the stamps would match
    // and the change would be lost.
    const INT changed = HasChanged();
    m_bChanged = 0;
    RefreshStamp();
    return changed;
}

void FileMaterial::ReadFormat(CMediaSource* reader)
{
    // The defaults go in first, so a null reader resets size and depth but leaves the frame rate
    // alone.
    m_nWidth = 320;
    m_nHeight = 240;
    m_nBitDepth = 24;
    if (reader == nullptr)
        return;
    // Width and height are taken only as a pair: a reader that reports 640 by 0 leaves 320 by 240.
    if (reader->m_nOutWidth > 0 && reader->m_nOutHeight > 0) {
        m_nWidth = reader->m_nOutWidth;
        m_nHeight = reader->m_nOutHeight;
    }
    // A reader without a frame rate counts as 15 frames per second.
    m_dFrameRate = reader->GetFrameRate() != 0.0 ? reader->GetFrameRate() : 15.0;
    if (const BITMAPINFOHEADER* header = reader->GetVideoHeader(); header != nullptr && header->biBitCount > 0)
        m_nBitDepth = header->biBitCount;
}

CString FileMaterial::GetFileStamp() const
{
    WIN32_FILE_ATTRIBUTE_DATA status{};
    SYSTEMTIME time{};
    if (m_strPath.IsEmpty() || !GetFileAttributesExA(m_strPath, GetFileExInfoStandard, &status)
        || !FileTimeToSystemTime(&status.ftLastWriteTime, &time))
        return CString();
    CString stamp;
    stamp.Format("%04u %02u %02u %02u %02u %02u ", time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute,
                 time.wSecond);
    return stamp;
}

void FileMaterial::RefreshStamp()
{
    m_strStamp = GetFileStamp();
}

RDXViewer* FileMaterial::CreatePictureViewer(RDXControl* owner, DWORD destination)
{
    // A viewer already held is returned whatever owner and destination are passed; ReleaseViewer
    // must come first to get a new one.
    if (m_pViewer != nullptr)
        return m_pViewer;
    CMediaSource* reader = CreateReader();
    if (reader == nullptr) {
        CString text;
        if (FormatResourceMessage(kPictureFailureMessage, m_strPath, text))
            AfxMessageBox(text, 0, 0);
        return nullptr;
    }
    RDXViewer* viewer = CViewerFactory::Get().CreateStillViewer(reader, owner, destination);
    // An invalid viewer is not kept, so m_pViewer stays null and the next call tries again.
    if (viewer != nullptr && !viewer->IsValid()) {
        delete viewer;
        viewer = nullptr;
    }
    m_pViewer = viewer;
    return m_pViewer;
}

// The reader of the file rule, not a subclass's: a still's reader shrinks
// its output to a thumbnail, which would hide the picture's own size.
void FileMaterial::ReadFormatFromFile()
{
    std::unique_ptr<CMediaSource> reader(FileMaterial::CreateReader());
    ReadFormat(reader.get());
}

CString UnusableMediaText(INT result, LPCSTR path)
{
    CString text;
    if (!FormatResourceMessage(OpenFailureMessageOf(result), path, text))
        text = path;
    return text;
}

INT MakeMediaReader(LPCSTR path, CMediaSource** reader, CString& why)
{
    // On success `why` is left untouched. With a null `reader` the call is only a test, and the
    // reader made is deleted again.
    CMediaSource* made = nullptr;
    CMediaFile file(path);
    INT result = file.CreateReader(&made);
    if (result == CMediaFile::kOk && made != nullptr) {
        if (reader != nullptr)
            *reader = made;
        else
            delete made;
        return 1;
    }
    if (reader != nullptr)
        *reader = nullptr;
    // Success without a reader would have no failure message of its own, so it is reported as an
    // unknown extension.
    if (result == CMediaFile::kOk)
        result = CMediaFile::kUnknownExtension;
    why = UnusableMediaText(result, path);
    return 0;
}

INT OpenMediaReader(LPCSTR path, CMediaSource** reader, LPCSTR suffix, LPCSTR caption, INT* answer, UINT buttons)
{
    CString text;
    // On success nothing is shown and `*answer` keeps its value, so callers should set it
    // beforehand, as Verify does.
    if (MakeMediaReader(path, reader, text))
        return 1;
    text += suffix != nullptr ? suffix : "";
    CShellServices& shell = CShellServices::Get();
    shell.Beep(MB_ICONHAND);
    const int chosen = shell.MessageBox(text, caption, buttons);
    if (answer != nullptr)
        *answer = chosen;
    return 0;
}

INT FindDocumentMedia(CString& path, INT optionA, INT optionB)
{
    CShellServices& shell = CShellServices::Get();
    const INT unusable = UnusableMediaResult(path);
    if (unusable == 0)
        return shell.FindMissingMedia(&path, optionA, optionB);
    // The text is built from the path before the shell can replace it, so it names the unusable
    // file.
    return shell.ReplaceUnusableMedia(&path, UnusableMediaText(unusable, path), optionA, optionB);
}
