#include "Platform/Outside/CdExtract/CdExtract.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Outside/CdExtract/CdSource.h"
#include "Platform/Win/Kernel/CdDrives.h"

namespace outside {
namespace {

std::atomic<CdDeviceScan> g_deviceScan{nullptr};
// A CUE sheet is a few lines a track: one longer than this is no sheet.
constexpr int kMaxCueLines = 10000;

std::vector<std::string> ScanDevices()
{
    std::vector<std::string> devices;
    char** list = cdio_get_devices(DRIVER_DEVICE);
    if (!list)
        return devices;
    for (char** p = list; *p; ++p)
        devices.emplace_back(*p);
    cdio_free_device_list(list);
    return devices;
}


// An open drive: libcdio's handle, the paranoia reader of a real drive
// when one was asked for, and the BIN file of an image (whose size bounds
// the reads, as libcdio reads past its end without failing).
struct OpenDrive {
    CdIo_t* cdio = nullptr;
    cdrom_drive_t* drive = nullptr;
    cdrom_paranoia_t* paranoia = nullptr;
    std::string binFile;
    std::mutex lock;

    ~OpenDrive()
    {
        if (paranoia)
            cdio_paranoia_free(paranoia);
        if (drive)
            cdio_cddap_close_no_free_cdio(drive);
        if (cdio)
            cdio_destroy(cdio);
    }
};

std::mutex g_handlesLock;
std::map<HCDROM, std::shared_ptr<OpenDrive>> g_handles;
HCDROM g_nextHandle = 1;

std::shared_ptr<OpenDrive> Lookup(HCDROM handle)
{
    std::lock_guard<std::mutex> guard(g_handlesLock);
    const auto it = g_handles.find(handle);
    return it == g_handles.end() ? nullptr : it->second;
}

void PutBigEndian(BYTE* out, DWORD value)
{
    out[0] = static_cast<BYTE>(value >> 24);
    out[1] = static_cast<BYTE>(value >> 16);
    out[2] = static_cast<BYTE>(value >> 8);
    out[3] = static_cast<BYTE>(value);
}

// The drive table the kernel letters, whose changes from now on are watched.
std::vector<win::CdDriveEntry> ProvideDrives()
{
    WatchCdDrives();
    return ScanCdDrives();
}

} // namespace

std::vector<win::CdDriveEntry> ScanCdDrives()
{
    std::vector<win::CdDriveEntry> drives;
    for (const std::string& source : ListCdSources()) {
        win::CdDriveEntry entry;
        entry.source = source;
        if (CdIo_t* cdio = OpenSource(source)) {
            const track_t first = cdio_get_first_track_num(cdio);
            const track_t count = cdio_get_num_tracks(cdio);
            if (first != CDIO_INVALID_TRACK && count != CDIO_INVALID_TRACK && count > 0) {
                entry.discPresent = true;
                // The disc's own title from its CD-TEXT, when it has one.
                if (const cdtext_t* text = cdio_get_cdtext(cdio))
                    if (const char* title = cdtext_get_const(text, CDTEXT_FIELD_TITLE, 0))
                        entry.title = title;
                for (track_t t = first; t < first + count && t <= 99; ++t)
                    if (cdio_get_track_format(cdio, t) == TRACK_FORMAT_AUDIO)
                        entry.audioTracks.push_back(t);
            }
            cdio_destroy(cdio);
        }
        drives.push_back(std::move(entry));
    }
    return drives;
}

bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string CueSheetFile(const std::string& cue)
{
    std::ifstream sheet(cue);
    std::string line;
    std::string named;
    int files = 0;
    for (int lines = 0; lines < kMaxCueLines && std::getline(sheet, line); ++lines) {
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        if (strcasecmp(keyword.c_str(), "FILE") != 0)
            continue;
        ++files;
        // FILE "name with spaces" BINARY, or FILE name BINARY: the name is
        // what lies before the last word.
        std::string rest;
        std::getline(words >> std::ws, rest);
        while (!rest.empty() && (rest.back() == '\r' || rest.back() == ' ' || rest.back() == '\t'))
            rest.pop_back();
        const size_t type = rest.find_last_of(" \t");
        std::string name = type == std::string::npos ? rest : rest.substr(0, type);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
            name.pop_back();
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
            name = name.substr(1, name.size() - 2);
        named = name;
    }
    if (files != 1 || named.empty())
        return {};
    if (named.front() == '/')
        return named;
    const size_t slash = cue.rfind('/');
    return slash == std::string::npos ? named : cue.substr(0, slash + 1) + named;
}

namespace {

// An absolute path for a link to lead to.
std::string Absolute(const std::string& path)
{
    if (!path.empty() && path.front() == '/')
        return path;
    char* here = getcwd(nullptr, 0);
    const std::string whole = here ? std::string(here) + "/" + path : path;
    std::free(here);
    return whole;
}

// libcdio reads a CUE sheet's BIN file only under the sheet's own name with
// ".bin" in place of ".cue": an image whose BIN file the sheet names
// otherwise is opened through two links of those names, in a folder of its
// own under the temporary folder, to the sheet and to the file it names.
// libcdio reads the sheet and opens the file while it opens the image, so
// the links go at once.
CdIo_t* OpenThroughLinks(const std::string& cue, const std::string& bin)
{
    const char* temporary = std::getenv("TMPDIR");
    std::string folder = std::string(temporary && *temporary ? temporary : "/tmp") + "/kestrelon-cd-XXXXXX";
    if (!mkdtemp(folder.data()))
        return nullptr;
    const std::string sheet = folder + "/image.cue";
    const std::string image = folder + "/image.bin";
    CdIo_t* cdio = nullptr;
    if (symlink(Absolute(cue).c_str(), sheet.c_str()) == 0 && symlink(Absolute(bin).c_str(), image.c_str()) == 0)
        cdio = cdio_open(sheet.c_str(), DRIVER_BINCUE);
    unlink(sheet.c_str());
    unlink(image.c_str());
    rmdir(folder.c_str());
    return cdio;
}

// Whether two paths lead to one file.
bool SameFile(const std::string& one, const std::string& other)
{
    struct stat a {};
    struct stat b {};
    return stat(one.c_str(), &a) == 0 && stat(other.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

CdIo_t* OpenSource(const std::string& source)
{
    if (!IsRegularFile(source))
        return cdio_open(source.c_str(), DRIVER_DEVICE);
    // The file the sheet names, when libcdio would read another.
    const std::string named = CueSheetFile(source);
    char* own = cdio_is_cuefile(source.c_str());
    const bool elsewhere = IsRegularFile(named) && !(own && SameFile(own, named));
    std::free(own);
    return elsewhere ? OpenThroughLinks(source, named) : cdio_open(source.c_str(), DRIVER_BINCUE);
}

std::string BinFileOf(CdIo_t* cdio, const std::string& source)
{
    if (!IsRegularFile(source))
        return {};
    // An image opened through links reads the file its sheet names.
    const char* bin = cdio_get_arg(cdio, "source");
    return bin && IsRegularFile(bin) ? bin : CueSheetFile(source);
}

bool ReadAudioFrames(CdIo_t* cdio, const std::string& binFile, DWORD lsn, DWORD frames, BYTE* out)
{
    if (!binFile.empty()) {
        // An image's BIN file that is gone or shorter than the frames asked
        // (libcdio reads past its end without failing).
        struct stat st {};
        const unsigned long long end = (static_cast<unsigned long long>(lsn) + frames) * kCdFrameBytes;
        if (stat(binFile.c_str(), &st) != 0 || static_cast<unsigned long long>(st.st_size) < end)
            return false;
    }
    return cdio_read_audio_sectors(cdio, out, static_cast<lsn_t>(lsn), frames) == DRIVER_OP_SUCCESS;
}

std::vector<std::string> NamedImages()
{
    std::vector<std::string> images;
    const char* value = std::getenv(kCdDrivesVariable);
    std::string rest = value ? value : "";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        if (colon != 0)
            images.push_back(rest.substr(0, colon));
        rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
    }
    return images;
}

CdDeviceScan SetCdDeviceScan(CdDeviceScan scan) { return g_deviceScan.exchange(scan); }

std::vector<std::string> ListCdSources()
{
    const CdDeviceScan scan = g_deviceScan.load();
    std::vector<std::string> sources = scan ? scan() : ScanDevices();
    for (const std::string& image : NamedImages()) {
        if (!IsRegularFile(image))
            continue;
        if (CdIo_t* cdio = OpenSource(image)) {
            cdio_destroy(cdio);
            sources.push_back(image);
        }
    }
    return sources;
}

void RegisterCdDrives()
{
    // libcdio warns on stderr about short pregaps and odd image sizes; only
    // its errors are worth a line.
    cdio_loglevel_default = CDIO_LOG_ERROR;
    win::SetCdDriveProvider(&ProvideDrives);
    RegisterCdAudioDriver();
}

DWORD GetCDList(CDLIST* list)
{
    if (!list)
        return 0;
    const std::vector<std::string> sources = ListCdSources();
    std::memset(list, 0, sizeof(*list));
    list->max = kMaxCdListDrives;
    for (size_t i = 0; i < sources.size() && i < static_cast<size_t>(kMaxCdListDrives); ++i) {
        CDREC& record = list->cd[i];
        record.ha = static_cast<BYTE>(i);
        std::strncpy(record.info, sources[i].c_str(), sizeof(record.info) - 1);
        ++list->num;
    }
    return list->num;
}

HCDROM GetCDHandle(GETCDHAND* request)
{
    if (!request || request->tgt != 0 || request->lun != 0)
        return 0;
    const std::vector<std::string> sources = ListCdSources();
    if (request->ha >= sources.size())
        return 0;
    const std::string& source = sources[request->ha];
    auto open = std::make_shared<OpenDrive>();
    open->cdio = OpenSource(source);
    if (!open->cdio)
        return 0;
    open->binFile = BinFileOf(open->cdio, source);
    std::lock_guard<std::mutex> guard(g_handlesLock);
    const HCDROM handle = g_nextHandle++;
    g_handles[handle] = std::move(open);
    return handle;
}

void ModifyCDParms(HCDROM handle, int setting, DWORD)
{
    const std::shared_ptr<OpenDrive> open = Lookup(handle);
    // 36 asks for careful reads: a real drive reads through paranoia.
    if (!open || setting != 36 || !open->binFile.empty())
        return;
    std::lock_guard<std::mutex> guard(open->lock);
    if (open->paranoia)
        return;
    open->drive = cdio_cddap_identify_cdio(open->cdio, CDDA_MESSAGE_FORGETIT, nullptr);
    if (open->drive && cdio_cddap_open(open->drive) == 0) {
        open->paranoia = cdio_paranoia_init(open->drive);
        if (open->paranoia)
            cdio_paranoia_modeset(open->paranoia, PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
    }
}

DWORD ReadTOC(HCDROM handle, CDTOC* toc)
{
    const std::shared_ptr<OpenDrive> open = Lookup(handle);
    if (!open || !toc)
        return 0;
    std::lock_guard<std::mutex> guard(open->lock);
    const track_t first = cdio_get_first_track_num(open->cdio);
    const track_t count = cdio_get_num_tracks(open->cdio);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0)
        return 0;
    std::memset(toc, 0, sizeof(*toc));
    const int last = first + count - 1 > 99 ? 99 : first + count - 1;
    toc->firstTrack = first;
    toc->lastTrack = static_cast<BYTE>(last);
    int entries = 0;
    for (int t = first; t <= last + 1; ++t) {
        const bool leadOut = t == last + 1;
        const track_t number = leadOut ? static_cast<track_t>(CDIO_CDROM_LEADOUT_TRACK) : static_cast<track_t>(t);
        const lsn_t lsn = cdio_get_track_lsn(open->cdio, number);
        if (lsn == CDIO_INVALID_LSN)
            return 0;
        TOCTRACK& entry = toc->tracks[t - 1];
        entry.adr = static_cast<BYTE>(0x10 | (!leadOut && cdio_get_track_format(open->cdio, number) != TRACK_FORMAT_AUDIO ? 4 : 0));
        entry.trackNumber = leadOut ? 0xAA : static_cast<BYTE>(t);
        PutBigEndian(entry.addr, static_cast<DWORD>(lsn));
        ++entries;
    }
    const int length = 2 + entries * 8;
    toc->tocLen[0] = static_cast<BYTE>(length >> 8);
    toc->tocLen[1] = static_cast<BYTE>(length);
    return 1;
}

DWORD ReadCDAudioLBA(HCDROM handle, TRACKBUF* buffer)
{
    if (!buffer)
        return 0;
    buffer->len = 0;
    buffer->startOffset = 0;
    buffer->status = 1;
    const std::shared_ptr<OpenDrive> open = Lookup(handle);
    const DWORD bytes = buffer->numFrames * kCdFrameBytes;
    if (!open || buffer->numFrames == 0 || bytes > buffer->maxLen)
        return 0;
    std::lock_guard<std::mutex> guard(open->lock);
    if (open->paranoia) {
        cdio_paranoia_seek(open->paranoia, static_cast<int32_t>(buffer->startFrame), SEEK_SET);
        for (DWORD i = 0; i < buffer->numFrames; ++i) {
            const int16_t* frame = cdio_paranoia_read(open->paranoia, nullptr);
            if (!frame)
                return 0;
            std::memcpy(buffer->buf + i * kCdFrameBytes, frame, kCdFrameBytes);
        }
    } else if (!ReadAudioFrames(open->cdio, open->binFile, buffer->startFrame, buffer->numFrames, buffer->buf)) {
        return 0;
    }
    buffer->len = bytes;
    buffer->status = 0;
    return 1;
}

BOOL CloseCDHandle(HCDROM handle)
{
    std::shared_ptr<OpenDrive> open;
    {
        std::lock_guard<std::mutex> guard(g_handlesLock);
        const auto it = g_handles.find(handle);
        if (it == g_handles.end())
            return FALSE;
        open = std::move(it->second);
        g_handles.erase(it);
    }
    return TRUE;
}

} // namespace outside
