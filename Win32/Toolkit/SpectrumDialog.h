#pragma once
// KLSpectrumDialog: the program's colour chooser, a modal skinned dialog
// (template 162) with eight basic colours, the 24 custom colours of the
// skin state (written back on OK), a saturation/value field for the hue of
// a vertical hue slider, hue, saturation, value, red, green and blue edits
// (capped as they are typed), the old and the new colour side by side, and
// an eyedropper that picks a colour from the preview video. The caller reads
// GetColour() after IDOK.
//
// The eyedropper reaches the preview through the main window's view
// (KLToolDialogHost::GetPreviewVideoArea); without one it does nothing. Its
// loop waits for messages, dispatches those that are not mouse or key
// input, drops the input, ends on a click (taking the mean of the 3 x 3
// pixels of the main window there), on WM_PAINT, and on WM_QUIT, which it
// posts again. Missing controls of the template skip their sizing and
// drawing. UI thread only.

#include <vector>

#include "Win32/Toolkit/HsvColour.h"
#include "Win32/Toolkit/SkinnedDialog.h"
#include "Win32/Toolkit/SliderCtrl.h"

class CSkinState;

class KLSpectrumDialog : public KLDialog {
    DECLARE_DYNAMIC(KLSpectrumDialog)
public:
    static constexpr UINT IDD = 162;
    static constexpr int kBasicStrip = 1317;
    static constexpr int kCustomGrid = 1318;
    static constexpr int kAddCustom = 1319;
    static constexpr int kSpectrum = 1323;
    static constexpr int kPreview = 1324;
    static constexpr int kHueEdit = 1325;
    static constexpr int kSaturationEdit = 1326;
    static constexpr int kValueEdit = 1327;
    static constexpr int kRedEdit = 1328;
    static constexpr int kGreenEdit = 1329;
    static constexpr int kBlueEdit = 1330;
    static constexpr int kEyedropper = 3008;
    static constexpr int kHueSlider = 709;
    static constexpr UINT kCrosshairCursor = 971;
    static constexpr UINT kEyedropperCursor = 723;
    static constexpr UINT kHueTrack = 799;
    static constexpr UINT kHueThumb = 800;
    // Options: the eyedropper button is disabled.
    static constexpr UINT kNoEyedropper = 8;
    static constexpr int kCustomCount = 24;
    static constexpr int kCellSpacing = 4;
    static constexpr int kCellInset = 6;
    static constexpr int kMatchLimit = 30;
    static constexpr COLORREF kBasicColours[8] = {0xFFFFFF, 0x000000, 0x682071, 0x0E11DC,
                                                  0x005AFF, 0x00EEFF, 0x008800, 0xFF6600};
    // Refresh parts.
    static constexpr int kSpectrumPart = 2;
    static constexpr int kCrosshairPart = 1;

    KLSpectrumDialog(COLORREF initial, UINT options, CWnd* pParent);
    ~KLSpectrumDialog() override;

    BOOL OnInitDialog() override;

    COLORREF GetColour() const { return m_crCurrent; }
    int GetSelectedCell() const { return m_nSelected; }
    int GetCellSize() const { return m_nCell; }
    const COLORREF* GetCustomColours() const { return m_crCustom; }
    KLSliderCtrl& GetHueSlider() { return m_hueSlider; }
    // The preview's right half in the current colour; with 2 the spectrum
    // copied into its field, with 1 the crosshair inverted at the
    // saturation and value of the edits.
    void Refresh(int parts);
    // The eyedropper's wait for a click (command 3008 runs it under the
    // capture).
    void PickFromPreview();
    // Copies a spectrum buffer (row 0 the lowest value) to (0, 0) of `dc`
    // through one device-independent bitmap.
    static void BlitSpectrum(HDC dc, const std::vector<COLORREF>& buffer, int width, int height);

    KLSliderCtrl m_hueSlider;
    BOOL m_bReplaceSelected = TRUE;
    UINT m_nOptions;
    BOOL m_bUpdating = TRUE;
    std::vector<COLORREF> m_spectrum;
    int m_nSpectrumHeight = 0;
    int m_nSpectrumWidth = 0;
    HCURSOR m_hCrosshair = nullptr;
    HCURSOR m_hEyedropper = nullptr;
    BOOL m_bDragging = FALSE;
    COLORREF m_crCustom[kCustomCount];
    CSkinState* m_pApp;
    int m_nCell = 22;
    int m_nSelected = 0;
    COLORREF m_crCurrent;
    COLORREF m_crInitial;

protected:
    void OnOK() override;

    afx_msg void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnDestroy();
    afx_msg void OnEyedropper();
    afx_msg void OnBasicStrip();
    afx_msg void OnCustomGrid();
    afx_msg void OnAddCustom();
    afx_msg void OnHsvEdit(UINT nID);
    afx_msg void OnRgbEdit(UINT nID);
    DECLARE_MESSAGE_MAP()

private:
    class Updating;

    // The control's rectangle in the dialog's client coordinates; false
    // when the template has no such control.
    bool ControlRect(int id, RECT& rect) const;
    // Field 1323's rectangle inflated by 1.
    bool SpectrumHitRect(RECT& rect) const;
    void SizeColourCells();
    int NearestCustomCell(COLORREF colour) const;
    // Every field from the current colour, the spectrum rebuilt, Refresh(3).
    void ShowColour(COLORREF colour);
    void WriteRgbEdits();
    void WriteHsvEdits(const HsvColour& hsv);
    void WriteDecimal(int id, int thousandths);
    // The colour of the hue, saturation and value edits.
    COLORREF ColourFromHsvEdits() const;
    COLORREF ColourFromRgbEdits() const;
    void RebuildSpectrum();
    // Saturation and value under a point of the field (dialog coordinates).
    void TakePoint(CPoint point);
    // The index of the cell square under the cursor in control `id` with
    // `rows` rows, or -1.
    int CellUnderCursor(int id, int rows) const;
    void DrawCells(CDC& dc, const RECT& area, const COLORREF* colours, int count, int selected);
    void DrawCrosshair(HDC dc);
    // The 3 x 3 mean of the main window's pixels around a screen point;
    // false when none can be read.
    static bool ReadScreenPatch(POINT screen, COLORREF& mean);
};
