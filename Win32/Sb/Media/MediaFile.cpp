/*
 * Classifies a path by its extension and turns it into an open reader. SetPath fills the
 * extension, the existence flag and the type code, and CreateReader picks a factory call by that
 * code; an MP2 file has to be opened to be classified. Readers are made through the g_factory
 * pointer, which all CMediaFile objects share, so replacing it affects every later probe and
 * reader. Saved scenes take another route: CheckSceneMedia loads the document as a profile, checks
 * its header and lets SceneMediaCheck follow its entries to the first file that does not exist.
 */
#include "Win32/Sb/Media/MediaFile.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "Platform/Mfc/File.h"
#include "Platform/Outside/StillImage/StillImage.h"
#include "Platform/Win/Base/Guid.h"
#include "Win32/Sb/Media/MediaSource.h"
#include "Win32/Sb/Media/AviFileReader.h"
#include "Win32/Sb/Media/DShowReader.h"
#include "Win32/Sb/Media/RealMediaReader.h"
#include "Win32/Sb/Media/StillImageReader.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/Profile.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

// One extension and its type code. The extension must be in upper case, as DetectType compares it
// with strcmp.
struct TypeRow {
    const char* extension;
    INT type;
};

// Compared in this order with the upper-cased extension; MP2 is probed.
constexpr TypeRow kTypeTable[] = {
    {"SBD", CMediaFile::kTypeStoryboard}, {"SCN", CMediaFile::kTypeScene}, {"DSC", CMediaFile::kTypeDescriptor},
    {"WAV", CMediaFile::kTypeAudio},      {"MP3", CMediaFile::kTypeAudio}, {"AVI", CMediaFile::kTypeVideo},
    {"MOV", CMediaFile::kTypeVideo},      {"M2S", CMediaFile::kTypeVideo}, {"M2P", CMediaFile::kTypeVideo},
    {"MPEG", CMediaFile::kTypeVideo},     {"MPEG2", CMediaFile::kTypeVideo}, {"MPV", CMediaFile::kTypeVideo},
    {"MPG", CMediaFile::kTypeVideo},      {"DAT", CMediaFile::kTypeVideo}, {"RM", CMediaFile::kTypeVideo},
    {"ASF", CMediaFile::kTypeVideo},      {"WMV", CMediaFile::kTypeVideo}, {"BMP", CMediaFile::kTypeStill},
    {"DIB", CMediaFile::kTypeStill},      {"EPS", CMediaFile::kTypeStill}, {"JPG", CMediaFile::kTypeStill},
    {"MAC", CMediaFile::kTypeStill},      {"MSP", CMediaFile::kTypeStill}, {"PCD", CMediaFile::kTypeStill},
    {"PCT", CMediaFile::kTypeStill},      {"PCX", CMediaFile::kTypeStill}, {"TGA", CMediaFile::kTypeStill},
    {"TIF", CMediaFile::kTypeStill},      {"WMF", CMediaFile::kTypeStill}, {"FPX", CMediaFile::kTypeStill},
    {"PNG", CMediaFile::kTypeStill},
};

// String ids of the untranslated module that name the parts of a scene
// document.
constexpr UINT kHeaderSection = 1104;
constexpr UINT kFileTypeKey = 1106;
constexpr UINT kSceneFileType = 1121;
constexpr UINT kVersionKey = 1107;
constexpr UINT kSceneVersion = 1122;
constexpr UINT kSceneSection = 1113;
// The kind decides whether an entry's path is tested at all: video and still entries are, others
// are passed over.
constexpr UINT kMediaKindKey = 1005;
constexpr UINT kVideoKind = 1000;
constexpr UINT kStillKind = 1002;
constexpr UINT kMediaPathKey = 1020;
constexpr UINT kOverlayPrefix = 1041;
constexpr UINT kOverlayCount = 1042;
constexpr UINT kMotionKey = 1038;
constexpr UINT kMotionSuffix = 1066;
constexpr UINT kHasAudioKey = 1130;
constexpr UINT kTrack0Path = 1133;
constexpr UINT kTrack1Path = 1134;
constexpr UINT kTrackPath = 1400;

CMediaReaderFactory g_standardFactory;
// Never null, since SetReaderFactory turns null into the standard factory; the code below uses it
// unchecked.
CMediaReaderFactory* g_factory = &g_standardFactory;

// An empty string counts as absent, so no section or key name is ever built from an empty part.
bool LoadText(UINT id, CString& text)
{
    return text.LoadString(id) && !text.IsEmpty();
}

// Cuts the folders off first, so that a dot in a folder name does not pass for the start of an
// extension: "a.b/clip" gives "clip", which has none.
std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool FileExists(const std::string& path)
{
    CFileStatus status;
    return CFile::GetStatus(path.c_str(), status) != FALSE;
}

// Walks the media entries of a scene document in the order the scene
// stores them and stops at the first missing file.
class SceneMediaCheck {
public:
    // The profile is held by reference and must outlive this object. The base folder is empty or
    // ends in a slash.
    SceneMediaCheck(const CProfile& profile, std::string baseFolder) : m_profile(profile), m_base(std::move(baseFolder)) {}

    // Must succeed before FindMissing is called, as TestMediaEntry reads every entry by these four
    // names.
    bool LoadNames()
    {
        return LoadText(kMediaKindKey, m_kindKey) && LoadText(kVideoKind, m_videoKind) && LoadText(kStillKind, m_stillKind)
            && LoadText(kMediaPathKey, m_pathKey);
    }

    // The resolved path of the first missing file, or empty.
    std::string FindMissing(const std::string& scene)
    {
        // The scene's own entry comes first, then its overlays, its motion sections and its sound
        // tracks. A later group whose names cannot be loaded is skipped, and the walk goes on.
        if (TestMediaEntry(scene))
            return m_missing;
        CString prefix;
        CString countKey;
        if (LoadText(kOverlayPrefix, prefix) && LoadText(kOverlayCount, countKey)) {
            const int count = m_profile.GetInt(scene.c_str(), countKey);
            for (int i = 0; i < count; ++i) {
                // With a count of 2 the sections are the scene's name and the prefix followed by
                // "_0" and "_1". An index without a section is passed over and does not end the
                // loop.
                const std::string section = scene + static_cast<LPCSTR>(prefix) + "_" + std::to_string(i);
                if (m_profile.HasSection(section.c_str()) && TestMediaEntry(section))
                    return m_missing;
            }
        }
        CString motionKey;
        CString motionSuffix;
        if (LoadText(kMotionKey, motionKey) && LoadText(kMotionSuffix, motionSuffix)) {
            std::string section = scene;
            // A section that names itself cannot loop: each step makes the
            // name longer, and a profile holds finitely many sections.
            while (m_profile.HasEntry(section.c_str(), motionKey)) {
                // Added to the name built so far, not to the scene's name: the second step looks
                // for the scene's name followed by the suffix and "0" twice.
                section += std::string(static_cast<LPCSTR>(motionSuffix)) + "0";
                if (!m_profile.HasSection(section.c_str()))
                    break;
                if (TestMediaEntry(section))
                    return m_missing;
            }
        }
        CString audioKey;
        // With the flag off, paths still stored for the tracks are not tested.
        if (LoadText(kHasAudioKey, audioKey) && m_profile.GetBool(scene.c_str(), audioKey)) {
            for (int track = 0; track < 6; ++track) {
                if (TestAudioEntry(scene, track))
                    return m_missing;
            }
        }
        return {};
    }

private:
    // True when the entry names a media file that is missing.
    bool TestMediaEntry(const std::string& section)
    {
        // An entry without a kind, or of another kind, needs no file here and so cannot be missing
        // one.
        LPCSTR kind = m_profile.GetValue(section.c_str(), m_kindKey);
        if (kind == nullptr || (m_videoKind.CompareNoCase(kind) != 0 && m_stillKind.CompareNoCase(kind) != 0))
            return false;
        LPCSTR path = m_profile.GetValue(section.c_str(), m_pathKey);
        // A video or still entry without a path is still tested, as an empty path; a sound track
        // without one is skipped instead.
        return TestPath(path != nullptr ? path : "");
    }

    // Tracks 0 and 1 have key names of their own; tracks 2 to 5 use the stem and the number, as in
    // stem_2. A key name that cannot be loaded counts as nothing missing.
    bool TestAudioEntry(const std::string& scene, int track)
    {
        CString key;
        if (track < 2) {
            if (!LoadText(track == 0 ? kTrack0Path : kTrack1Path, key))
                return false;
        } else {
            CString stem;
            if (!LoadText(kTrackPath, stem))
                return false;
            key.Format("%s_%d", static_cast<LPCSTR>(stem), track);
        }
        LPCSTR path = m_profile.GetValue(scene.c_str(), key);
        return path != nullptr && TestPath(path);
    }

    // Resolves the stored path against the scene's folder before testing it. A missing file is
    // left in m_missing in its resolved form, which is what FindMissing hands back.
    bool TestPath(const std::string& stored)
    {
        CString path(stored.c_str());
        ResolveRelativePath(m_base.c_str(), path);
        const std::string resolved(path);
        if (FileExists(resolved))
            return false;
        m_missing = resolved;
        return true;
    }

    const CProfile& m_profile;
    std::string m_base;
    CString m_kindKey;
    CString m_videoKind;
    CString m_stillKind;
    CString m_pathKey;
    std::string m_missing;
};

} // namespace

// Like the three makers below, gives null and no exception when there is no memory for the reader.
// A reader that is not null may still have failed to open its file, so the caller has to ask
// IsOpen.
CMediaSource* CMediaReaderFactory::CreateDShowReader(LPCSTR path)
{
    return new (std::nothrow) CDShowReader(path, 0, 0);
}

CMediaSource* CMediaReaderFactory::CreateAviFileReader(LPCSTR path)
{
    return new (std::nothrow) CAviFileReader(path, 1, 0, -1);
}

CMediaSource* CMediaReaderFactory::CreateStillImageReader(LPCSTR path)
{
    return new (std::nothrow) CStillImageReader(path, 1, 0, 0);
}

CMediaSource* CMediaReaderFactory::CreateRealMediaReader(LPCSTR path)
{
    return new (std::nothrow) CRealMediaReader(path);
}

CMediaFile::CMediaFile(LPCSTR path)
{
    SetPath(path);
}

CMediaFile::~CMediaFile() = default;

// A path without an extension gets an empty one; keeping the previous
// path's would classify the new file by the old one.
INT CMediaFile::SetPath(LPCSTR path)
{
    m_bValid = 0;
    m_strPath = path != nullptr ? path : "";
    const std::string name = FileNameOf(static_cast<LPCSTR>(m_strPath));
    // The last dot counts: "clip.old.avi" gives "avi". A name that ends in a dot gets an empty
    // extension, just like a name without a dot.
    const size_t dot = name.find_last_of('.');
    m_strExt = dot == std::string::npos ? "" : name.substr(dot + 1).c_str();
    CheckExists(&m_bExists);
    // Needs m_strExt, and for MP2 also m_strPath, so both are set above. The result code is
    // dropped; m_nType stays kTypeNone when nothing matched. A missing "clip.avi" is still
    // classified as video.
    DetectType(&m_nType);
    // Valid says nothing about the type: an existing "notes.xyz" is valid with kTypeNone.
    m_bValid = !m_strPath.IsEmpty() && !m_strExt.IsEmpty() && m_bExists;
    return 0;
}

// Asks the file system on every call, so the answer can differ from m_bExists, which holds what
// SetPath found.
INT CMediaFile::CheckExists(INT* exists)
{
    CFileStatus status;
    const bool found = !m_strPath.IsEmpty() && CFile::GetStatus(m_strPath, status);
    if (exists != nullptr)
        *exists = found ? 1 : 0;
    return found ? kOk : kMissing;
}

INT CMediaFile::GetFileStatus(CFileStatus& status)
{
    // An empty path is refused before the file system is asked.
    return !m_strPath.IsEmpty() && CFile::GetStatus(m_strPath, status) ? kOk : kNoStatus;
}

bool CMediaFile::ExtensionIs(LPCSTR name) const
{
    return m_strExt.CompareNoCase(name) == 0;
}

// This test and the three below go by the extension alone. The answer is in *yes; the return value
// is 0 either way.
INT CMediaFile::IsRealMedia(INT* yes)
{
    if (yes != nullptr)
        *yes = ExtensionIs("RM");
    return 0;
}

INT CMediaFile::IsWindowsMedia(INT* yes)
{
    if (yes != nullptr)
        *yes = ExtensionIs("ASF") || ExtensionIs("WMV");
    return 0;
}

INT CMediaFile::IsMp3(INT* yes)
{
    if (yes != nullptr)
        *yes = ExtensionIs("MP3");
    return 0;
}

INT CMediaFile::IsMp2(INT* yes)
{
    if (yes != nullptr)
        *yes = ExtensionIs("MP2");
    return 0;
}

// Writes only through `type`, so m_nType changes only when its address is passed, as SetPath does.
// Each failure leaves kTypeNone there.
INT CMediaFile::DetectType(INT* type)
{
    INT ignored = 0;
    // A null pointer is redirected to a local, so the code below can write without testing it.
    if (type == nullptr)
        type = &ignored;
    *type = kTypeNone;
    if (m_strExt.IsEmpty())
        return kNoExtension;
    // Works on a copy, because m_strExt keeps the letter case of the path.
    CString upper = m_strExt;
    upper.MakeUpper();
    for (const TypeRow& row : kTypeTable) {
        if (std::strcmp(upper, row.extension) == 0) {
            *type = row.type;
            return kOk;
        }
    }
    // The extension alone does not tell sound from video here, so the content decides. A path that
    // is not an ordinary file is turned away before the probe would open it.
    if (upper == "MP2")
        return IsOrdinaryFile(m_strPath) ? ProbeMp2(type) : kNotAFile;
    return kUnknownExtension;
}

// A video subtype makes the file video; sound without video makes it audio. In every other case,
// also when no reader opens, the type stays as DetectType set it, kTypeNone, and the result is
// still kOk, so callers must look at the type too.
INT CMediaFile::ProbeMp2(INT* type)
{
    // The probe is deleted on every return; CreateReader makes a new reader for the frames.
    std::unique_ptr<CMediaSource> probe(g_factory->CreateDShowReader(m_strPath));
    if (!probe || !probe->IsOpen())
        return kOk;
    GUID subtype{};
    if (probe->GetVideoSubtype(&subtype))
        *type = kTypeVideo;
    else if (probe->HasAudio() && !probe->HasVideo())
        *type = kTypeAudio;
    return kOk;
}

// The file is checked before a reader is made: it must exist, be an ordinary file and not be
// empty. Every failure leaves *reader null.
INT CMediaFile::CreateReader(CMediaSource** reader)
{
    CMediaSource* ignored = nullptr;
    if (reader == nullptr)
        reader = &ignored;
    *reader = nullptr;
    // Asks the disk again instead of using m_bExists, so a file deleted after SetPath is reported
    // as missing.
    if (CheckExists(nullptr) != kOk)
        return kMissing;
    if (!IsOrdinaryFile(m_strPath))
        return kNotAFile;
    CFileStatus status;
    // Only a size known to be 0 stops here; when the status cannot be read, the reader decides.
    if (GetFileStatus(status) == kOk && status.m_size == 0)
        return kCannotOpen;
    // A known type is taken as it stands. kTypeNone is worked out again into the local, which
    // yields the result code for a missing or unknown extension and probes an MP2 once more.
    INT type = m_nType;
    if (type == kTypeNone) {
        const INT result = DetectType(&type);
        if (result != kOk)
            return result;
    }
    CMediaSource* made = nullptr;
    switch (type) {
    case kTypeVideo:
        // ExtensionIs ignores letter case, so "rm" also matches "RM".
        made = ExtensionIs("rm") ? g_factory->CreateRealMediaReader(m_strPath) : g_factory->CreateDShowReader(m_strPath);
        break;
    case kTypeStill:
        made = g_factory->CreateStillImageReader(m_strPath);
        break;
    case kTypeAudio:
        // Of the audio extensions, WAV is the one left for the AVIFile reader.
        made = ExtensionIs("MP3") || ExtensionIs("MP2") ? g_factory->CreateDShowReader(m_strPath)
                                                        : g_factory->CreateAviFileReader(m_strPath);
        break;
    // Success with a null reader, so callers must test *reader as well as the result.
    default:
        return kOk;
    }
    // No reader (memory, or a reader not built yet) is a failure, not a
    // success without a reader.
    if (made == nullptr)
        return kCannotOpen;
    // Ownership passes to the caller only with an open reader; one that failed is closed and
    // deleted here.
    if (!made->IsOpen()) {
        made->Close();
        delete made;
        return kCannotOpen;
    }
    *reader = made;
    return kOk;
}

INT CMediaFile::CheckTiffCompression()
{
    // Other extensions pass without the file being opened.
    if (!ExtensionIs("TIF"))
        return 1;
    STILLFILEINFO info{};
    if (StillImageGetFileInfo(m_strPath, &info) != STILLIMAGE_OK)
        return 1;
    // Upper-cased first, so "lzw" counts as well.
    CString compression(info.Compression);
    compression.MakeUpper();
    return compression == "LZW" ? 0 : 1;
}

INT CMediaFile::CheckSceneMedia(INT* ok, CString& missingPath)
{
    INT ignored = 0;
    if (ok == nullptr)
        ok = &ignored;
    *ok = 1;
    missingPath.Empty();
    // A file of another type passes without being read.
    if (m_nType != kTypeScene)
        return kOk;

    // The strings must match what is stored in the document, whatever language the program shows.
    // The object lives until the function returns, so the names SceneMediaCheck loads later are
    // read under it too.
    CResourceSwitch untranslated(kResourceUntranslated);
    CProfile profile;
    profile.Load(m_strPath);
    CString header;
    CString fileTypeKey;
    CString fileType;
    CString versionKey;
    CString version;
    CString scene;
    const bool named = LoadText(kHeaderSection, header) && LoadText(kFileTypeKey, fileTypeKey)
        && LoadText(kSceneFileType, fileType) && LoadText(kVersionKey, versionKey) && LoadText(kSceneVersion, version)
        && LoadText(kSceneSection, scene);
    // Left null when a name could not be loaded, which keeps unloaded names out of the lookups.
    LPCSTR storedType = named ? profile.GetValue(header, fileTypeKey) : nullptr;
    LPCSTR storedVersion = named ? profile.GetValue(header, versionKey) : nullptr;
    // Type and version must both be equal to the strings, letter case included. Any mismatch names
    // the scene file itself as the missing path.
    if (!named || !profile.HasSection(header) || storedType == nullptr || fileType != storedType
        || storedVersion == nullptr || version != storedVersion) {
        missingPath = m_strPath;
        *ok = 0;
        return kMissing;
    }

    const std::string path = static_cast<LPCSTR>(m_strPath);
    const size_t slash = path.find_last_of('/');
    // Relative media paths start from the scene's folder: "a/b.scn" gives "a/", and a path without
    // a slash gives an empty base.
    SceneMediaCheck check(profile, slash == std::string::npos ? std::string() : path.substr(0, slash + 1));
    // Names that cannot be loaded are not held against the scene: *ok stays 1.
    if (!check.LoadNames())
        return kOk;
    const std::string missing = check.FindMissing(static_cast<LPCSTR>(scene));
    if (missing.empty())
        return kOk;
    missingPath = missing.c_str();
    *ok = 0;
    return kMissing;
}

// The factory is not owned and must live as long as it is set. The returned pointer is never null,
// and passing it back restores the earlier state.
CMediaReaderFactory* CMediaFile::SetReaderFactory(CMediaReaderFactory* factory)
{
    CMediaReaderFactory* previous = g_factory;
    g_factory = factory != nullptr ? factory : &g_standardFactory;
    return previous;
}
