/*
 * Keeps one clip's scenes in a vector of owned entries and shows the kept ones in a borrowed list
 * view. A cut from the scan is appended and listed directly, while a manual cut is sorted and
 * numbered before the owner is told to refill the view. Thumbnails come from a source that seeks
 * the clip's reader to each start time. List items carry raw entry pointers, so an entry must
 * outlive the item that shows it.
 */
#include "Win32/Sb/Panels/SceneList.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Win32/Imaging/IplImage.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Media/MediaFrame.h"
#include "Win32/Sb/Media/MediaSource.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

// Reference times count in units of 100 nanoseconds, ten million to the second.
constexpr double kUnitsPerSecond = 10000000.0;
constexpr long long kMicrosecondsPerSecond = CMediaTime::kMicroseconds;
// The list is repainted after every fourth item while it fills.
constexpr int kRepaintEvery = 4;

// Counts by repeated division, so 0 and 9 give 1 and 10 gives 2; a minus sign is not counted.
int DecimalDigits(int number)
{
    int digits = 1;
    for (number = std::abs(number); number >= 10; number /= 10)
        ++digits;
    return digits;
}

CMediaTime TimeOfUnits(LONGLONG units)
{
    CMediaTime time;
    time.SetSeconds(static_cast<double>(units) / kUnitsPerSecond);
    return time;
}

// A new 80 x 60 bitmap compatible with `dc`, filled by `paint` on a memory
// context with COLORONCOLOR stretching.
template <typename Paint> HBITMAP PaintedBitmap(HDC dc, int width, int height, Paint paint)
{
    HDC memory = ::CreateCompatibleDC(dc);
    if (!memory)
        return nullptr;
    // Made from the caller's context: a fresh memory context holds a monochrome bitmap, and one
    // compatible with it would lose its colours.
    HBITMAP bitmap = ::CreateCompatibleBitmap(dc, width, height);
    if (bitmap) {
        // The previous bitmap goes back in before the return, because an image list cannot take a
        // bitmap still selected into a context.
        HGDIOBJ previous = ::SelectObject(memory, bitmap);
        ::SetStretchBltMode(memory, COLORONCOLOR);
        paint(memory, RECT{0, 0, width, height});
        ::SelectObject(memory, previous);
    }
    ::DeleteDC(memory);
    return bitmap;
}

} // namespace

SceneEntry::~SceneEntry() { SetThumbnail(nullptr); }

// Takes ownership of the bitmap and deletes the one held before. Passing the handle already held
// leaves it alone, since deleting it would store a dead handle; null just frees the old one.
void SceneEntry::SetThumbnail(HBITMAP thumbnail)
{
    if (m_hThumbnail && m_hThumbnail != thumbnail)
        ::DeleteObject(m_hThumbnail);
    m_hThumbnail = thumbnail;
}

CSceneThumbnailSource::CSceneThumbnailSource(LPCSTR clipPath, int width, int height)
    : m_nWidth(width), m_nHeight(height)
{
    // Without a usable clip the source stays empty: its length is 0 and each grab returns null.
    if (!clipPath || !*clipPath)
        return;
    m_pScene = std::make_unique<Scene>(clipPath);
    if (!m_pScene->IsValid()) {
        m_pScene.reset();
        return;
    }
    m_pScene->SetAudioEnabled(TRUE);
    const double rate = m_pScene->GetFrameRate();
    m_pScene->OpenReader(CGfxSize(width, height), rate);
    m_rtIn = m_pScene->GetInPoint().GetReferenceTime();
    m_rtOut = m_pScene->GetOutPoint().GetReferenceTime();
    // One frame in 100-nanosecond units, plus one and then truncated: 25 frames a second give
    // 400001. An unknown rate counts as 15, which gives 666667.
    m_rtFrame = static_cast<LONGLONG>(kUnitsPerSecond / (rate > 0 ? rate : 15.0) + 1.0);
    m_pReader = m_pScene->GetReader();
}

CSceneThumbnailSource::~CSceneThumbnailSource() { Release(); }

// The reader is borrowed from the scene, so its pointer is dropped before the scene closes it. A
// second call finds no scene and does nothing, which lets the destructor follow an explicit
// release.
void CSceneThumbnailSource::Release()
{
    m_pReader = nullptr;
    if (m_pScene)
        m_pScene->CloseReader();
    m_pScene.reset();
}

double CSceneThumbnailSource::GetMediaLength() const
{
    return m_pScene ? m_pScene->GetMediaLength().GetSeconds() : 0.0;
}

CIplImage* CSceneThumbnailSource::GrabFrame(double seconds)
{
    if (!m_pScene || !m_pReader || !m_pReader->IsOpen())
        return nullptr;
    m_pScene->SetThumbnailTime(seconds);
    const CMediaTime in = TimeOfUnits(m_rtIn);
    m_pReader->SetInOut(in, TimeOfUnits(m_rtOut));
    // Times are relative to the in point: with an in point of 2 s, a request for 3.5 s seeks to
    // 5.5 s. Negative requests read the in point itself.
    CMediaTime at = in;
    at.AddSeconds(std::max(0.0, seconds));
    m_pReader->Seek(at);
    // The reader's graph runs on from the last frame it delivered: it is
    // moved too, or a frame before that one (a scene made by hand before
    // the last cut, or any scene after the scan ran to the end) would come
    // back as the frame after it.
    m_pReader->SeekGraph(at);
    INT failed = 0;
    std::unique_ptr<MediaFrame> frame(m_pReader->GetFrame(&failed, 1, 0, nullptr));
    if (!frame)
        return nullptr;
    CIplImage* image = frame->m_pImage;
    // The image now belongs to the caller, so the frame gives up its pointer before it is
    // destroyed on return.
    frame->m_pImage = nullptr;
    return image;
}

HBITMAP CSceneThumbnailSource::MakeThumbnailBitmap(HDC dc, double seconds)
{
    std::unique_ptr<CIplImage> image(GrabFrame(seconds));
    if (!image || !image->GetImage())
        return nullptr;
    return PaintedBitmap(dc, m_nWidth, m_nHeight, [&](HDC memory, const RECT& rect) { image->Draw(memory, rect); });
}

CIplImage* CSceneThumbnailSource::GrabThumbnailImage(double seconds)
{
    CIplImage* image = GrabFrame(seconds);
    if (image)
        image->Resize(m_nWidth, m_nHeight);
    return image;
}

CSceneList::CSceneList(LPCSTR clipPath, CWnd* owner)
    : CSceneList(std::make_unique<CSceneThumbnailSource>(clipPath, CSceneThumbnailSource::kWidth,
                                                         CSceneThumbnailSource::kHeight),
                 owner)
{
    m_strClipPath = clipPath;
}

CSceneList::CSceneList(std::unique_ptr<CSceneThumbnailSource> source, CWnd* owner)
    : m_pSource(std::move(source)), m_pOwner(owner)
{
    // Read once and kept, because this length closes the last scene even after the source is gone.
    m_dMediaLength = m_pSource ? m_pSource->GetMediaLength() : 0.0;
}

CSceneList::~CSceneList()
{
    if (m_pSource)
        m_pSource->Release();
    m_pSource.reset();
    DeleteAll();
    m_pList = nullptr;
}

// Drops pictures left in the image list, so the next one added gets index 0. The control needs its
// window and image list by now, or there is nothing to clear.
void CSceneList::AttachListCtrl(CListCtrl* list)
{
    m_pList = list;
    if (HIMAGELIST images = ImageList())
        ::ImageList_SetImageCount(images, 0);
}

HIMAGELIST CSceneList::ImageList() const
{
    return m_pList && m_pList->GetSafeHwnd() ? m_pList->GetImageList(LVSIL_NORMAL) : nullptr;
}

SceneEntry* CSceneList::GetAt(int index) const
{
    return index >= 0 && index < GetCount() ? m_Scenes[static_cast<size_t>(index)].get() : nullptr;
}

// Appends without sorting, and stores the index as given. The returned pointer stays valid while
// the vector grows or is sorted, as each entry has its own allocation.
SceneEntry* CSceneList::AddScene(int index, double start, double end, const CString& name, bool named)
{
    auto scene = std::make_unique<SceneEntry>();
    scene->m_nIndex = index;
    scene->m_dStart = start;
    scene->m_dEnd = end;
    scene->m_strName = name;
    scene->m_bNamed = named;
    m_Scenes.push_back(std::move(scene));
    return m_Scenes.back().get();
}

void CSceneList::DeleteAll() { m_Scenes.clear(); }

CString CSceneList::SceneName(int number, int pad)
{
    CString format;
    {
        CResourceSwitch language(kResourceLanguage);
        format.LoadString(kSceneNameFormat);
    }
    CString digits;
    // The width of the empty string supplies the blanks: pad 1 and number 7 give one blank and
    // then 7.
    digits.Format("%*s%d", std::max(0, pad), "", number);
    // The number is put in as text, so other percent signs in a translated format do no harm. A
    // format without the marker gets the number after a space, and one that failed to load leaves
    // the number alone.
    const int at = format.Find("%d");
    if (at < 0)
        return format.IsEmpty() ? digits : format + " " + digits;
    return format.Left(at) + digits + format.Mid(at + 2);
}

CMediaTime CSceneList::ShownTime(double seconds)
{
    return CMediaTime(0, 0, 0, std::round(std::max(0.0, seconds) * CMediaTime::kMicroseconds));
}

void CSceneList::FormatSceneTime(double seconds, CString& text)
{
    // For 3725.25 s this is 3725250000 microseconds, which splits into 62 minutes, 5 seconds and
    // 250 milliseconds. Milliseconds are cut, not rounded: 1.9996 s shows 999 after the point.
    const auto microseconds = static_cast<long long>(ShownTime(seconds).GetTotalMicroseconds());
    const long minutes = static_cast<long>(microseconds / (60 * kMicrosecondsPerSecond));
    const long whole = static_cast<long>(microseconds / kMicrosecondsPerSecond % 60);
    const long milliseconds = static_cast<long>(microseconds / 1000 % 1000);
    text.Format("%02li:%02li.%03li", minutes, whole, milliseconds);
    LocalizeDecimalPointStr(text);
}

HBITMAP CSceneList::MakeThumbnail(double seconds)
{
    if (!m_pSource)
        return nullptr;
    // Without an owner window the null handle yields the screen's context.
    HWND window = m_pOwner ? m_pOwner->GetSafeHwnd() : nullptr;
    HDC dc = ::GetDC(window);
    HBITMAP bitmap = m_pSource->MakeThumbnailBitmap(dc, seconds);
    ::ReleaseDC(window, dc);
    return bitmap;
}

int CSceneList::AddImage(HBITMAP thumbnail)
{
    HIMAGELIST images = ImageList();
    if (!images)
        return -1;
    // The image list copies the picture, so the entry still owns its bitmap and can reuse it on
    // the next fill.
    if (thumbnail)
        return ::ImageList_Add(images, thumbnail, nullptr);
    HWND window = m_pOwner ? m_pOwner->GetSafeHwnd() : nullptr;
    HDC dc = ::GetDC(window);
    HBITMAP grey = PaintedBitmap(dc, CSceneThumbnailSource::kWidth, CSceneThumbnailSource::kHeight,
                                 [](HDC memory, const RECT& rect) {
                                     HBRUSH brush = ::CreateSolidBrush(kUnreadableGrey);
                                     ::FillRect(memory, &rect, brush);
                                     ::DeleteObject(brush);
                                 });
    ::ReleaseDC(window, dc);
    const int index = grey ? ::ImageList_Add(images, grey, nullptr) : -1;
    if (grey)
        ::DeleteObject(grey);
    return index;
}

void CSceneList::InsertItem(int position, int image, SceneEntry* scene)
{
    if (!m_pList || !m_pList->GetSafeHwnd())
        return;
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    item.iItem = position;
    item.pszText = const_cast<LPSTR>(static_cast<LPCSTR>(scene->m_strItemText));
    item.iImage = image;
    // Links the item to its entry, so a selected item leads back to its scene without counting
    // positions.
    item.lParam = reinterpret_cast<LPARAM>(scene);
    const int inserted = m_pList->InsertItem(&item);
    if (inserted < 0)
        return;
    for (int sub = 1; sub <= 3; ++sub)
        m_pList->SetItemText(inserted, sub, scene->m_strItemText);
}

void CSceneList::OnCutDetected(double seconds)
{
    // Nothing in this method tests the flag; keeping a nested cut out depends on callers asking
    // IsBusy first.
    m_bBusy = true;
    const int n = GetCount();
    auto scene = std::make_unique<SceneEntry>();
    scene->m_nIndex = n;
    scene->m_dStart = seconds;
    // Earlier scenes keep their ends here. Cuts at 0, 4 and 9 s in a 20 s clip all end at 20 until
    // SortAndRenumber makes the ends 4, 9 and 20.
    scene->m_dEnd = m_dMediaLength;
    scene->m_strName = SceneName(n + 1, 0);
    scene->SetThumbnail(MakeThumbnail(seconds));
    CString time;
    FormatSceneTime(seconds, time);
    scene->m_strItemText.Format("%s\r\n%s", static_cast<LPCSTR>(scene->m_strName), static_cast<LPCSTR>(time));
    // Taken before the move, which leaves the unique pointer empty.
    SceneEntry* added = scene.get();
    m_Scenes.push_back(std::move(scene));
    if (m_pList && m_pList->GetSafeHwnd()) {
        const int image = AddImage(added->m_hThumbnail);
        InsertItem(n, image, added);
        m_pList->EnsureVisible(std::min(n, m_pList->GetItemCount() - 1), TRUE);
        m_pList->Invalidate();
    }
    m_bBusy = false;
}

void CSceneList::AddCutAt(double seconds)
{
    // The first manual cut needs a scene before it: a cut at 5 s in a 20 s clip gives 0 to 5 and 5
    // to 20. The position is not checked here; IsNewCutPosition is the test for that.
    if (m_Scenes.empty())
        AddScene(0, 0.0, m_dMediaLength, SceneName(1, 0), false);
    SceneEntry* added = AddScene(GetCount(), seconds, m_dMediaLength, SceneName(GetCount() + 1, 0), false);
    SortAndRenumber();
    // SendMessage returns only after the owner has handled it, so sorting and numbering must be
    // finished by this point.
    if (m_pOwner && m_pOwner->GetSafeHwnd())
        m_pOwner->SendMessage(kSceneAdded, 0, reinterpret_cast<LPARAM>(added));
}

void CSceneList::SortAndRenumber()
{
    // Scenes with equal starts keep the order in which they were added.
    std::stable_sort(m_Scenes.begin(), m_Scenes.end(),
                     [](const auto& a, const auto& b) { return a->m_dStart < b->m_dStart; });
    const int count = GetCount();
    for (int i = 0; i < count; ++i) {
        SceneEntry& scene = *m_Scenes[static_cast<size_t>(i)];
        scene.m_nIndex = i;
        // Blanks make up the missing digits: among 12 scenes, number 3 gets one blank and number
        // 10 none. Deleted scenes still use up a number, but their names, like those the user
        // gave, are left alone.
        if (scene.m_bKept && !scene.m_bNamed)
            scene.m_strName = SceneName(i + 1, DecimalDigits(count) - DecimalDigits(i + 1));
        // A scene runs up to the next one's start: its last frame is the
        // one before that start, and a scene made of it keeps that frame.
        scene.m_dEnd = i + 1 < count ? m_Scenes[static_cast<size_t>(i) + 1]->m_dStart : m_dMediaLength;
    }
}

void CSceneList::FillList(bool scroll)
{
    if (!m_pList || !m_pList->GetSafeHwnd())
        return;
    // Counts listed scenes only, so an item's position falls behind the entry's index once a
    // deleted scene has been skipped.
    int position = 0;
    for (const auto& scene : m_Scenes) {
        if (!scene->m_bKept)
            continue;
        // Made on the first fill and reused later, since each one costs a seek and a decoded
        // frame.
        if (!scene->m_hThumbnail)
            scene->SetThumbnail(MakeThumbnail(scene->m_dStart));
        const int image = AddImage(scene->m_hThumbnail);
        CString time;
        FormatSceneTime(scene->m_dStart, time);
        // Rebuilt on each fill, because renaming and renumbering change the name but not this
        // text.
        scene->m_strItemText.Format("%s\r\n%s", static_cast<LPCSTR>(scene->m_strName), static_cast<LPCSTR>(time));
        InsertItem(position, image, scene.get());
        if (position % kRepaintEvery == kRepaintEvery - 1)
            m_pList->RedrawWindow();
        ++position;
    }
    // The position is now one past the last item, and a single item needs no scrolling.
    if (scroll && position - 1 > 0) {
        m_pList->EnsureVisible(position - 1, TRUE);
        m_pList->RedrawWindow();
    }
}

SceneEntry* CSceneList::KeepAll()
{
    SceneEntry* first = nullptr;
    for (const auto& scene : m_Scenes) {
        // Tested before the flag is set below, or no deleted scene would be found. The view is not
        // touched, so it has to be filled again.
        if (!scene->m_bKept && !first)
            first = scene.get();
        scene->m_bKept = true;
    }
    return first;
}

bool CSceneList::IsNewCutPosition(double seconds) const
{
    if (seconds <= 0.0)
        return false;
    // Deleted scenes count too, since they can be restored. With a start at 4 s, a cut at 4.010 is
    // refused and one at 4.020 accepted.
    return std::none_of(m_Scenes.begin(), m_Scenes.end(),
                        [seconds](const auto& scene) { return std::abs(scene->m_dStart - seconds) < kNearestCut; });
}

CIplImage* CSceneList::GrabThumbnailImage(double seconds)
{
    return m_pSource ? m_pSource->GrabThumbnailImage(seconds) : nullptr;
}
