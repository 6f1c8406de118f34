/*
 * Runs the editing panel for one transition slot of the storyboard. SetTransition clones the
 * transition it is given, ReadNeighbours combines that clone with the scenes on both sides, and
 * FillControls puts the result into the controls. A user's change goes the other way: a handler
 * updates the controls or members, RedrawPreview calls ReadControls to write them into m_pEdited,
 * and the preview is then positioned on it. The members m_crA, m_crB, m_dA, m_dB and
 * m_dOverlapLimit mirror the edited transition between those two directions. ShowTransition clears
 * m_bInitialised while it works, which keeps RedrawPreview from reading half-filled controls.
 */
#include "Win32/Sb/Panels/TransitionsPanel.h"

#include <algorithm>
#include <cmath>

#include "Win32/Imaging/IplImage.h"
#include "Win32/Sb/Document/Material.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Document/TransitionParams.h"
#include "Win32/Sb/Media/MediaFrame.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Sb/Preview/RdxControl.h"
#include "Win32/Sb/Views/SBView.h"
#include "Win32/Toolkit/FloatSpin.h"
#include "Win32/Toolkit/SkinnedControls.h"
#include "Win32/Toolkit/SkinnedDialog.h"
#include "Win32/Toolkit/SpectrumDialog.h"
#include "Win32/Toolkit/TransitionCtrl.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "Win32/Toolkit/EditingMessages.h"

namespace {

constexpr int kArrowStyle = 1;
// Each animation frame leaves a border this many pixels wide inside the rectangle of IDC_ANIMATION
// undrawn.
constexpr int kAnimationInset = 3;
// Added on every timer tick: the 16th step from 0 gives 0.96, the 17th would give 1.02 and wraps
// to 0, so one loop takes 17 ticks, about 850 ms at 50 ms a tick.
constexpr double kProgressStep = 0.06;
constexpr int kModeIndicator = 4;

// The animation's progress, shared by every panel.
double g_progress = 0.0;

// A null effect gives an empty pointer, so callers can pass on "no transition" without a test of
// their own.
std::unique_ptr<TransitionEffect> Clone(const TransitionEffect* effect)
{
    return std::unique_ptr<TransitionEffect>(effect ? TransitionCatalog::Clone(effect) : nullptr);
}

// False for null, so the result of Neighbour can be passed in directly.
bool IsGenerated(const Scene* scene) { return scene && scene->GetMediaKind() == Scene::kMediaColor; }

// Black stands in when the scene or its material is missing.
COLORREF SceneColor(const Scene* scene)
{
    return scene && scene->GetMaterial() ? scene->GetMaterial()->GetColor() : 0;
}

} // namespace

BEGIN_MESSAGE_MAP(CTransitionsPanel, CModePanel)
    ON_WM_TIMER()
    ON_WM_PAINT()
    ON_WM_HSCROLL()
    ON_WM_DESTROY()
    ON_NOTIFY(KLTransitionCtrl::kDragEnded, CTransitionsPanel::IDC_CONTROL, OnControlNotify)
    ON_EN_KILLFOCUS(CTransitionsPanel::IDC_OVERLAP, OnOverlapKillFocus)
    ON_STN_DBLCLK(CTransitionsPanel::IDC_A_PICTURE, OnAPictureDoubleClick)
    ON_STN_DBLCLK(CTransitionsPanel::IDC_B_PICTURE, OnBPictureDoubleClick)
    ON_BN_CLICKED(CTransitionsPanel::IDC_SOFT_EDGE, OnSoftEdge)
    ON_COMMAND(ToolCommand::kApply, OnApply)
END_MESSAGE_MAP()

CTransitionsPanel::CTransitionsPanel(CWnd* owner, CPreviewArea* preview, BOOL largeFonts)
    : CModePanel(kMode, owner, preview, largeFonts), m_pControl(std::make_unique<KLTransitionCtrl>())
{
    // The control's window class has to exist before the panel's window is created, since a dialog
    // cannot create a child of an unregistered class.
    KLTransitionCtrl::RegisterWindowClass();
    CreatePanel();
}

CTransitionsPanel::~CTransitionsPanel()
{
    // The window is destroyed here and not left to the base destructor: OnDestroy is then still
    // dispatched to this class, and the spins, pictures and edited transition it works on are
    // still alive.
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CTransitionsPanel::OnInitDialog()
{
    CModePanel::OnInitDialog();
    if (m_pControl->SubclassDlgItem(IDC_CONTROL, this))
        m_pControl->Init();
    // The control only marks a place. DrawAnimationFrame and OnPaint read its rectangle and draw
    // there on the panel itself, so the control must not show on top of them.
    ShowDlgItem(IDC_ANIMATION, SW_HIDE);
    const int spinIds[3] = {IDC_OVERLAP_SPIN, IDC_A_SPIN, IDC_B_SPIN};
    const int editIds[3] = {IDC_OVERLAP, IDC_A, IDC_B};
    // Index 0 is the overlap, 1 side A and 2 side B. A spin that is missing or did not become
    // active leaves its entry null, which is why every later use tests the entry first.
    for (size_t i = 0; i < m_spins.size(); ++i) {
        HWND spin = ::GetDlgItem(m_hWnd, spinIds[i]);
        auto made = std::make_unique<KLFloatSpin>(spin, editIds[i], kScale, kArrowStyle);
        if (spin && made->IsActive()) {
            made->SetRange(kLongest, kShortest);
            made->SetValue(5.0);
            m_spins[i] = std::move(made);
        }
    }
    const int pictureIds[3] = {IDC_A_PICTURE, IDC_B_PICTURE, IDC_ROW_PICTURE};
    for (size_t i = 0; i < m_pictures.size(); ++i)
        if (HWND picture = ::GetDlgItem(m_hWnd, pictureIds[i])) {
            // A picture whose control cannot be taken over is dropped.
            auto made = std::make_unique<KLPictureWnd>(picture);
            made->m_bDialogLook = TRUE;
            if (made->IsSubclassed())
                m_pictures[i] = std::move(made);
        }
    for (int id : {IDC_OVERLAP, IDC_A, IDC_B})
        SetDlgItemText(id, "0");
    if (m_pControl->GetSafeHwnd()) {
        // The control's ranges count in steps of 1/20 second: 5 * kScale is 100 steps, 5 seconds
        // for each side.
        m_pControl->SetRanges(0, static_cast<int>(5 * kScale), 0, static_cast<int>(5 * kScale));
        m_pControl->SetValue(0.0);
    }
    if (CWnd* apply = GetDlgItem(ToolCommand::kApply))
        apply->SetFocus();
    // FALSE tells the dialog manager that the focus has already been set; TRUE would let it move
    // the focus to the first control.
    return FALSE;
}

void CTransitionsPanel::OnDestroy()
{
    // The timer is stopped first, while the window handle that KillTimer needs is still valid.
    StartAnimation(false);
    // The preview's layer lets go of the edited transition before it goes.
    if (RDXControl* player = m_pPreview ? m_pPreview->GetRdxControl() : nullptr)
        player->ReplaceTransition(m_pEdited.get(), nullptr);
    for (auto& spin : m_spins)
        spin.reset();
    for (auto& picture : m_pictures)
        picture.reset();
    // The C++ object lets go of the control's window before that window is destroyed with its
    // parent. m_pEdited is not freed here; it lives until the panel object itself goes.
    if (m_pControl && m_pControl->GetSafeHwnd())
        m_pControl->UnsubclassWindow();
    m_pRevert.reset();
    // The status bar's name pane named the edited transition: it goes with
    // the panel (the preview names its scene there again when it has one).
    if (CSBView* view = GetView())
        view->ClearToolbarFileName();
    CModePanel::OnDestroy();
}

// The pointer stays the panel's property and is good only until the next ReplaceEdited or
// ReleaseEditedTransition. The caller gets its own fallback back when the panel edits nothing.
TransitionEffect* CTransitionsPanel::GetEditedTransition(TransitionEffect* fallback)
{
    return m_pEdited ? m_pEdited.get() : fallback;
}

void CTransitionsPanel::ReplaceEdited(std::unique_ptr<TransitionEffect> next)
{
    // The old transition is held in a local until the function returns, so both pointers are valid
    // while the player swaps one for the other.
    std::unique_ptr<TransitionEffect> old = std::move(m_pEdited);
    m_pEdited = std::move(next);
    if (RDXControl* player = m_pPreview ? m_pPreview->GetRdxControl() : nullptr)
        player->ReplaceTransition(old.get(), m_pEdited.get());
}

std::unique_ptr<TransitionEffect> CTransitionsPanel::ReleaseEditedTransition()
{
    // The caller becomes the owner; the result is null when nothing was edited. The player is told
    // while the object is still held here, so it never keeps a pointer whose lifetime the caller
    // now decides.
    std::unique_ptr<TransitionEffect> given = std::move(m_pEdited);
    if (RDXControl* player = m_pPreview ? m_pPreview->GetRdxControl() : nullptr)
        player->ReplaceTransition(given.get(), nullptr);
    return given;
}

void CTransitionsPanel::SetTransition(const TransitionEffect* effect, INT slot)
{
    // Two separate clones are made, one to edit and one to return to, so that edits reach neither
    // the caller's object nor the revert copy.
    m_pRevert = Clone(effect);
    EnableDlgItem(ToolCommand::kApplyAndHandOver, effect && effect->GetRendererFamily() != 0);
    // The slot has to be set before ShowTransition, because ReadNeighbours finds the two scenes
    // relative to m_nSlot.
    m_nSlot = slot;
    ReplaceEdited(Clone(effect));
    ShowTransition(false);
}

void CTransitionsPanel::EnableHandOver(BOOL enable)
{
    EnableDlgItem(ToolCommand::kApplyAndHandOver, enable);
    // The modified mark is cleared whether the button is being enabled or disabled.
    m_bModified = FALSE;
}

void CTransitionsPanel::ShowOverlapControls(bool show)
{
    for (int id : {IDC_CONTROL, IDC_OVERLAP_SPIN, IDC_OVERLAP})
        ShowDlgItem(id, show ? SW_SHOW : SW_HIDE);
}

// Can be called repeatedly with the same value: a non-zero m_nTimer means running, so a second
// start makes no second timer. When the window is already gone only the id is cleared, as a
// window's timers end with it.
void CTransitionsPanel::StartAnimation(bool start)
{
    if (start && !m_nTimer && GetSafeHwnd())
        m_nTimer = SetTimer(kAnimationTimer, kAnimationPeriod, nullptr);
    if (!start && m_nTimer) {
        if (GetSafeHwnd())
            KillTimer(m_nTimer);
        m_nTimer = 0;
    }
}

// With keepNeighbours false the scenes are read again and the controls filled through
// ReadNeighbours. SelectRow and OnRevert pass true because their transition already carries its
// colours and durations; they must call FillControls themselves afterwards.
void CTransitionsPanel::ShowTransition(bool keepNeighbours)
{
    // Until this is set again at the end, RedrawPreview returns at once, so a change notified
    // during the update cannot write old control values into the new transition.
    m_bInitialised = FALSE;
    if (m_pEdited) {
        if (!keepNeighbours)
            ReadNeighbours();
        m_nRow = TransitionCatalog::FindRow(m_pEdited.get());
    } else {
        m_nRow = 0;
    }
    if (m_nRow != 0 && m_pEdited) {
        StartAnimation(true);
        ShowOverlapControls(true);
    } else {
        // Row 0 or no transition: with the timer stopped, the last animation frame would stay on
        // screen, so a repaint is asked for and OnPaint draws the idle bitmap over it.
        StartAnimation(false);
        ShowOverlapControls(false);
        if (GetSafeHwnd())
            Invalidate(FALSE);
    }
    ShowRowPicture();
    if (CSBView* view = GetView()) {
        // A row without a name string leaves this empty, which clears the name shown for the
        // previous row. The resource switch lasts only for the LoadString, so the view is called
        // with the normal resources back in place.
        CString name;
        const INT id = TransitionCatalog::GetNameStringId(m_nRow);
        if (id > 0) {
            CResourceSwitch language(kResourceLanguage);
            name.LoadString(static_cast<UINT>(id));
        }
        view->SetToolbarFileName(name);
    }
    m_bInitialised = TRUE;
}

// Loads the catalogue picture of m_nRow. A row without a bitmap, or a bitmap that does not load,
// leaves m_pRowImage null, and the picture control is then given null.
void CTransitionsPanel::ShowRowPicture()
{
    m_pRowImage.reset();
    const INT id = TransitionCatalog::GetBitmapId(m_nRow);
    if (id > 0) {
        CResourceSwitch bitmaps(kResourceBitmaps);
        CIplImage picture(static_cast<UINT>(id));
        IplImage* image = picture.GetImage();
        if (image) {
            if (image->width > kThumbnailWidth || image->height > kThumbnailHeight) {
                // Only the top-left 80 x 60 of a larger picture is shown.
                RECT corner{0, 0, std::min(kThumbnailWidth, image->width), std::min(kThumbnailHeight, image->height)};
                m_pRowImage = std::make_unique<CIplImage>(kThumbnailWidth, kThumbnailHeight, 0u);
                // The region limits the copy to the corner and is released again as soon as the
                // copy is made.
                picture.SetRoi(&corner);
                m_pRowImage->CopyFrom(&picture);
                picture.FreeRoi();
            } else {
                m_pRowImage = std::make_unique<CIplImage>(&picture);
            }
        }
    }
    if (m_pictures[2])
        m_pictures[2]->SetImage(m_pRowImage.get());
}

// Scenes and transitions alternate in the document: for a transition in slot 3 the scenes are in
// slots 2 and 4, and the next transitions in 1 and 5. The result is null at either end of the
// storyboard, without a document, or when the item is not a Scene.
Scene* CTransitionsPanel::Neighbour(int offset) const
{
    CSBView* view = GetView();
    CSBDoc* document = view ? view->GetDocument() : nullptr;
    const INT slot = m_nSlot + offset;
    if (!document || slot < 0 || slot > document->GetLastIndex())
        return nullptr;
    return dynamic_cast<Scene*>(document->GetItem(slot));
}

// Gives the seconds of the scene that this transition may use: its length less what the transition
// at its other end overlaps. A scene of 8 s whose other transition overlaps 2 s leaves 6 s. A slot
// out of range or without a transition takes nothing away, and the result is never negative.
double CTransitionsPanel::SideDuration(Scene* scene, int overlapSlot) const
{
    CSBView* view = GetView();
    CSBDoc* document = view ? view->GetDocument() : nullptr;
    const TransitionEffect* other =
        document && overlapSlot >= 0 && overlapSlot <= document->GetLastIndex() ? document->GetTransitionEffect(overlapSlot)
                                                                                 : nullptr;
    const double overlap = other ? other->GetOverlapDuration() : 0.0;
    return std::max(0.0, scene->GetDuration().GetSeconds() - overlap);
}

// Needs m_pEdited. Takes colours, pictures and durations from the two scenes, writes them both to
// the members and to the transition's parameters, and then refreshes the controls.
void CTransitionsPanel::ReadNeighbours()
{
    TransitionParams* params = m_pEdited->GetParams();
    m_crA = 0;
    m_crB = 0xFFFFFF;
    m_bAUseColor = params->m_bAUseColor;
    m_bBUseColor = params->m_bBUseColor;
    m_pAImage.reset();
    m_pBImage.reset();
    // One row per side, holding pointers to the panel's member and to the matching parameter, so
    // that a single loop treats A and B alike. Without a scene or a stored colour, A falls back to
    // black and B to white.
    struct Side {
        int offset;
        COLORREF fallback;
        COLORREF* colour;
        int* useColor;
        COLORREF* stored;
        INT* storedUse;
        float* duration;
        std::unique_ptr<CIplImage>* image;
    } sides[2] = {
        {-1, 0, &m_crA, &m_bAUseColor, &params->m_crAColor, &params->m_bAUseColor, &params->m_fADuration, &m_pAImage},
        {1, 0xFFFFFF, &m_crB, &m_bBUseColor, &params->m_crBColor, &params->m_bBUseColor, &params->m_fBDuration,
         &m_pBImage},
    };
    for (Side& side : sides) {
        // There are three cases. Without a scene the side shows a colour, the stored one if it was
        // in use, and keeps its stored duration. A generated scene gives its own colour and
        // duration. Any other scene gives its thumbnail and duration and turns the colour off.
        Scene* scene = Neighbour(side.offset);
        if (!scene) {
            if (*side.useColor)
                *side.colour = *side.stored;
            else
                *side.stored = side.fallback;
            *side.useColor = 1;
        } else if (IsGenerated(scene)) {
            *side.colour = SceneColor(scene);
            *side.stored = *side.colour;
            *side.useColor = 1;
            *side.duration = static_cast<float>(SideDuration(scene, m_nSlot + 2 * side.offset));
        } else {
            // If the scene has no thumbnail the image stays null, and UpdateSidePictures shows the
            // side's colour instead even though the colour flag is 0.
            MediaFrame* frame = scene->GetThumbnail();
            if (frame && frame->m_pImage)
                *side.image = std::make_unique<CIplImage>(frame->m_pImage);
            *side.useColor = 0;
            *side.duration = static_cast<float>(SideDuration(scene, m_nSlot + 2 * side.offset));
            *side.stored = side.fallback;
        }
        *side.storedUse = *side.useColor;
    }
    // Read back after the loop, because a side without a scene still has the duration that was
    // stored in the transition.
    m_dA = params->m_fADuration;
    m_dB = params->m_fBDuration;
    // The overlap cannot be longer than the shorter side: with A 4 s, B 6 s and a stored overlap
    // of 5 s it becomes 4 s. Family 0 gets no overlap at all.
    const double smaller = std::max(0.0, std::min(m_dA, m_dB));
    if (params->m_nFamily == 0)
        params->m_fOverlapDuration = 0.0f;
    else
        params->m_fOverlapDuration = static_cast<float>(std::clamp<double>(params->m_fOverlapDuration, 0.0, smaller));
    m_dOverlapLimit = smaller;
    FillControls();
    UpdateSidePictures();
}

// A limit of 3 gives 0.05 to 3, a limit of 900 gives 0.05 to 600, and a limit of 0.03 gives 0 to
// 0.03. A negative limit gives 0 to 0.
void CTransitionsPanel::OverlapRange(double limit, double* lower, double* upper)
{
    *upper = std::min(std::max(limit, 0.0), kLongest);
    // A limit below the spin's step would give an upper bound below the
    // lower one: the range then starts at 0.
    *lower = *upper < kShortest ? 0.0 : kShortest;
}

// Moves values from the edited transition to the controls; ReadControls is the way back. Calling
// ReadControls before this, after a new transition is set, would overwrite its values with those
// of the old one.
void CTransitionsPanel::FillControls()
{
    if (!m_pEdited)
        return;
    // A side of length 0 borrows the other's length: A 4 s and B 0 s show as 4 and 4. If both are
    // empty, both become kBothEmpty, 20 s. Only the members and spins change here; the next
    // ReadControls carries the values into the parameters.
    double a = m_pEdited->GetADuration(), b = m_pEdited->GetBDuration();
    if (a > 0 && b == 0)
        b = a;
    else if (b > 0 && a == 0)
        a = b;
    else if (a <= 0 && b <= 0)
        a = b = kBothEmpty;
    m_dA = a;
    m_dB = b;
    // The durations are read-only edits drawn on the panel's skin: the skin
    // goes under the old digits before the new ones are written.
    const int durationIds[2] = {IDC_A, IDC_B};
    const double durations[2] = {a, b};
    // Starts at 1 because spin 0 is the overlap, hence i - 1 for the two local arrays.
    for (size_t i = 1; i <= 2; ++i)
        if (m_spins[i]) {
            RepaintUnderSkinnedControl(m_hWnd, durationIds[i - 1], m_pBackgroundSkin);
            m_spins[i]->SetRange(kLongest, kShortest);
            m_spins[i]->SetValue(std::max(0.0, durations[i - 1]));
            m_spins[i]->Enable(FALSE);
        }
    m_dOverlapLimit = std::max(0.0, std::min(a, b));
    double lower = 0, upper = 0;
    OverlapRange(m_dOverlapLimit, &lower, &upper);
    const double overlap = std::max(0.0, std::min<double>(m_pEdited->GetOverlapDuration(), m_dOverlapLimit));
    if (m_spins[0]) {
        // The range goes in before the value, so that the value meets the range of this transition
        // and not the one left by the last.
        m_spins[0]->SetRange(upper, lower);
        m_spins[0]->SetValue(overlap);
    }
    if (m_pControl->GetSafeHwnd()) {
        // Seconds are rounded to the control's steps: 4.25 s becomes 85.
        m_pControl->SetRanges(0, static_cast<int>(std::lround(a * kScale)), 0, static_cast<int>(std::lround(b * kScale)));
        m_pControl->SetValue(overlap);
    }
    m_nSoftness = m_pEdited->GetParams()->m_nSoftness;
    const INT family = m_pEdited->GetRendererFamily();
    const INT style = m_pEdited->GetParams()->m_nStyle;
    // The check box is offered only where neither the family nor the style rules it out: family 2
    // with style 0 shows it, family 2 with style 3 hides it, and family 10 hides it whatever the
    // style.
    const bool soft = !(family == 0 || family == 1 || family == 10 || (style >= 3 && style <= 5));
    ShowDlgItem(IDC_SOFT_EDGE, soft ? SW_SHOW : SW_HIDE);
    EnableDlgItem(IDC_SOFT_EDGE, soft);
    if (GetDlgItem(IDC_SOFT_EDGE))
        CheckDlgButton(IDC_SOFT_EDGE, m_nSoftness ? BST_CHECKED : BST_UNCHECKED);
}

// Works out the overlap limit from m_dA and m_dB again and applies it to the control and the
// overlap spin.
void CTransitionsPanel::RenewRanges()
{
    m_dOverlapLimit = std::max(0.0, std::min(m_dA, m_dB));
    if (m_pControl->GetSafeHwnd()) {
        // The value comes down to the new limit before the ranges shrink, so the control is not
        // left holding an overlap longer than its sides.
        if (m_pControl->GetValue() > m_dOverlapLimit)
            m_pControl->SetValue(m_dOverlapLimit);
        m_pControl->SetRanges(0, static_cast<int>(std::lround(m_dA * kScale)), 0,
                              static_cast<int>(std::lround(m_dB * kScale)));
    }
    double lower = 0, upper = 0;
    OverlapRange(m_dOverlapLimit, &lower, &upper);
    if (m_spins[0])
        m_spins[0]->SetRange(upper, lower);
}

// Writes the controls and colour members into the edited transition. A spin that could not be made
// leaves its parameter as it was.
void CTransitionsPanel::ReadControls()
{
    if (!m_pEdited)
        return;
    // Comes first because the overlap below is cut to m_dOverlapLimit, which this call brings up
    // to date.
    RenewRanges();
    TransitionParams* params = m_pEdited->GetParams();
    if (m_spins[1])
        params->m_fADuration = static_cast<float>(m_spins[1]->GetValue());
    if (m_spins[0])
        params->m_fOverlapDuration = static_cast<float>(std::min(m_spins[0]->GetValue(), m_dOverlapLimit));
    if (m_spins[2])
        params->m_fBDuration = static_cast<float>(m_spins[2]->GetValue());
    params->m_bAUseColor = m_bAUseColor;
    // The colour is written only for a side that uses one, so a side with a picture keeps the
    // colour stored in its transition.
    if (m_bAUseColor)
        params->m_crAColor = m_crA;
    params->m_bBUseColor = m_bBUseColor;
    if (m_bBUseColor)
        params->m_crBColor = m_crB;
}

// The colour is shown when the side uses one and also when there is no image to show, so a side
// without a thumbnail is not left with a stale picture.
void CTransitionsPanel::UpdateSidePictures()
{
    if (m_pictures[0]) {
        if (m_bAUseColor || !m_pAImage)
            m_pictures[0]->SetColor(m_crA);
        else
            m_pictures[0]->SetImage(m_pAImage.get());
    }
    if (m_pictures[1]) {
        if (m_bBUseColor || !m_pBImage)
            m_pictures[1]->SetColor(m_crB);
        else
            m_pictures[1]->SetImage(m_pBImage.get());
    }
}

void CTransitionsPanel::MarkModified()
{
    if (!m_bModified)
        m_bModified = TRUE;
}

void CTransitionsPanel::SelectRow(int row)
{
    // Set before the early return, so that choosing the current row again still corrects the
    // button.
    EnableDlgItem(ToolCommand::kApplyAndHandOver, row != 0);
    if (row == m_nRow)
        return;
    ShowOverlapControls(row != 0);
    std::unique_ptr<TransitionEffect> next(TransitionCatalog::Create(row));
    // If the catalogue makes nothing for the row, the current transition stays in place.
    if (!next)
        return;
    // Changing the kind of transition keeps what belongs to the slot: colours, durations and
    // overlap. The rest, softness and style included, stays as the catalogue created it.
    if (m_pEdited) {
        const TransitionParams* from = m_pEdited->GetParams();
        TransitionParams* to = next->GetParams();
        to->m_bAUseColor = from->m_bAUseColor;
        to->m_crAColor = from->m_crAColor;
        to->m_bBUseColor = from->m_bBUseColor;
        to->m_crBColor = from->m_crBColor;
        to->m_fADuration = from->m_fADuration;
        to->m_fBDuration = from->m_fBDuration;
        to->m_fOverlapDuration = from->m_fOverlapDuration;
    }
    // ShowTransition looks up the row from m_pEdited, so the replacement comes first. FillControls
    // follows because ShowTransition(true) does not fill the controls, and RedrawPreview comes
    // last because it reads them back.
    ReplaceEdited(std::move(next));
    ShowTransition(true);
    FillControls();
    MarkModified();
    RedrawPreview();
}

void CTransitionsPanel::RedrawPreview()
{
    if (!m_bInitialised)
        return;
    if (m_pPreview && m_pPreview->GetRdxControl()) {
        // The controls are read before positioning, so the preview shows the values now on the
        // panel.
        ReadControls();
        m_pPreview->PositionOnScene(m_pEdited.get());
    }
    RedrawPreviewVideo();
}

void CTransitionsPanel::ApplyPreset(int row)
{
    // Rows outside the catalogue are ignored, including the -1 that AcceptDrop produces from a
    // drop value of 0.
    if (row >= 0 && row < TransitionCatalog::kRowCount)
        SelectRow(row);
}

void CTransitionsPanel::OnRemove()
{
    SelectRow(0);
    SetModeIndicator(kModeIndicator, 1);
    if (CWnd* revert = GetDlgItem(ToolCommand::kRestoreTransport))
        revert->SetFocus();
}

void CTransitionsPanel::OnRevert()
{
    if (!m_pRevert)
        return;
    // A copy is put into use and m_pRevert is kept, so Revert can be used again after further
    // edits.
    std::unique_ptr<TransitionEffect> copy = Clone(m_pRevert.get());
    if (!copy)
        return;
    // The colours are taken before the move below, after which copy is null.
    m_crA = copy->GetAColor();
    m_crB = copy->GetBColor();
    ReplaceEdited(std::move(copy));
    ShowTransition(true);
    m_bAUseColor = m_pEdited->GetAUseColor();
    m_bBUseColor = m_pEdited->GetBUseColor();
    FillControls();
    // PickSideColor changes the colour of a generated scene directly, so reverting the transition
    // alone would leave the scene in the picked colour.
    for (int offset : {-1, 1}) {
        Scene* scene = Neighbour(offset);
        if (IsGenerated(scene) && scene->GetMaterial()) {
            const COLORREF colour = offset < 0 ? m_crA : m_crB;
            scene->GetMaterial()->SetColor(&colour);
        }
    }
    UpdateSidePictures();
    MarkModified();
    EnableDlgItem(ToolCommand::kApplyAndHandOver, m_pRevert->GetRendererFamily() != 0);
    RedrawPreview();
}

int CTransitionsPanel::CanAcceptDrop(int kind, LPARAM) { return kind == kTransitionKind ? 1 : 0; }

int CTransitionsPanel::AcceptDrop(int kind, LPARAM data)
{
    // The drop carries the row number plus one: 5 selects row 4.
    if (kind == kTransitionKind)
        ApplyPreset(static_cast<int>(data) - 1);
    return 0;
}

void CTransitionsPanel::OnApply()
{
    // The controls are read before the clone is taken, so the revert copy holds what is being
    // applied. A later Revert returns to this state and not to the one SetTransition gave.
    ReadControls();
    m_pRevert = Clone(m_pEdited.get());
    // SendMessage returns only after the owner has handled the command, so the owner works while
    // the edited transition still has these values.
    if (m_pParent && m_pParent->GetSafeHwnd())
        m_pParent->SendMessage(EditingMessage::kToolCommand, ToolCommand::kApply, 0);
    if (CWnd* apply = GetDlgItem(ToolCommand::kApply))
        apply->SetFocus();
}

void CTransitionsPanel::OnHScroll(UINT code, UINT, CScrollBar*)
{
    // Movements before the end of the scroll are ignored, so the preview is redrawn once per
    // action and not for every step.
    if (code != SB_ENDSCROLL || !m_spins[0] || !m_pControl->GetSafeHwnd())
        return;
    m_pControl->SetValue(m_spins[0]->GetValue());
    RedrawPreview();
    MarkModified();
}

void CTransitionsPanel::OnOverlapKillFocus()
{
    if (!m_spins[0] || !m_pEdited)
        return;
    const double value = m_spins[0]->GetValue();
    // Takes a typed overlap. RedrawPreview may read the spin again through ReadControls, which
    // cuts the value to the overlap limit.
    m_pEdited->SetOverlapDuration(static_cast<float>(value));
    if (m_pControl->GetSafeHwnd())
        m_pControl->SetValue(value);
    RedrawPreview();
    MarkModified();
}

void CTransitionsPanel::OnControlNotify(NMHDR*, LRESULT* result)
{
    // The value dragged in the control goes to the spin first, because ReadControls takes the
    // overlap from the spin and would otherwise restore the old one.
    if (m_spins[0])
        m_spins[0]->SetValue(m_pControl->GetValue());
    MarkModified();
    RedrawPreview();
    *result = 1;
}

void CTransitionsPanel::PickSideColor(int side, COLORREF color)
{
    if (!m_pEdited)
        return;
    // A side that shows a picture takes no colour.
    if ((side == 0 && !m_bAUseColor) || (side == 1 && !m_bBUseColor))
        return;
    TransitionParams* params = m_pEdited->GetParams();
    (side == 0 ? m_crA : m_crB) = color;
    (side == 0 ? params->m_crAColor : params->m_crBColor) = color;
    // The colour is kept in the member, in the transition and, for a generated neighbour, in the
    // scene's own material. The last matters because ReadNeighbours takes the colour from the
    // scene when the slot is opened again.
    Scene* scene = Neighbour(side == 0 ? -1 : 1);
    if (IsGenerated(scene) && scene->GetMaterial())
        scene->GetMaterial()->SetColor(&color);
    MarkModified();
    RedrawPreview();
    UpdateSidePictures();
}

void CTransitionsPanel::ChooseSideColor(int side)
{
    // Tested here as well as in PickSideColor, so that no dialog opens for a side whose colour
    // could not be used.
    if ((side == 0 && !m_bAUseColor) || (side == 1 && !m_bBUseColor))
        return;
    KLSpectrumDialog dialog(side == 0 ? m_crA : m_crB, 0, this);
    INT_PTR answer;
    {
        // The switch covers only the dialog; it has ended by the time PickSideColor redraws the
        // preview.
        CResourceSwitch language(kResourceLanguage);
        answer = dialog.DoModal();
    }
    if (answer == IDOK)
        PickSideColor(side, dialog.GetColour());
}

void CTransitionsPanel::OnAPictureDoubleClick() { ChooseSideColor(0); }
void CTransitionsPanel::OnBPictureDoubleClick() { ChooseSideColor(1); }

void CTransitionsPanel::OnSoftEdge()
{
    // Any non-zero softness counts as on: a stored 4 goes to 0 with the first click and to
    // kSoftEdge, 10, with the next.
    m_nSoftness = m_nSoftness ? 0 : kSoftEdge;
    if (m_pEdited)
        m_pEdited->GetParams()->m_nSoftness = m_nSoftness;
    RedrawPreview();
}

void CTransitionsPanel::DrawAnimationFrame(double progress)
{
    CWnd* area = GetDlgItem(IDC_ANIMATION);
    if (!m_pEdited || !area)
        return;
    CRect r;
    // The rectangle comes in screen coordinates and is converted because the frame is drawn with
    // the panel's own device context.
    area->GetWindowRect(&r);
    ScreenToClient(&r);
    r.DeflateRect(kAnimationInset, kAnimationInset);
    CClientDC dc(this);
    m_pEdited->DrawPreview(dc.GetSafeHdc(), r.left, r.top, r.right, r.bottom, static_cast<float>(progress), nullptr,
                           nullptr);
}

void CTransitionsPanel::OnTimer(UINT_PTR)
{
    g_progress += kProgressStep;
    if (g_progress > 1.0)
        g_progress = 0.0;
    if (m_pEdited)
        DrawAnimationFrame(g_progress);
}

void CTransitionsPanel::OnPaint()
{
    // Made before any return: its construction validates the update region, without which Windows
    // would keep sending WM_PAINT.
    CPaintDC dc(this);
    UpdateSidePictures();
    if (m_pictures[2])
        m_pictures[2]->SetImage(m_pRowImage.get());
    CWnd* area = GetDlgItem(IDC_ANIMATION);
    if (!area)
        return;
    CRect r;
    area->GetWindowRect(&r);
    ScreenToClient(&r);
    CResourceSwitch bitmaps(kResourceBitmaps);
    // Drawn on every paint, even while the animation runs; the next timer tick then draws a frame
    // over its inner part.
    CIplImage idle(kIdleBitmap);
    if (idle.GetImage())
        idle.Draw(dc.GetSafeHdc(), r);
}

KLToolDialog* MakeTransitionsPanel(CWnd* owner, CPreviewArea* preview, BOOL largeFonts, BOOL)
{
    return new CTransitionsPanel(owner, preview, largeFonts);
}
