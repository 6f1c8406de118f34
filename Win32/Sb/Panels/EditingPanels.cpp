/*
 * Fills the storyboard view's mode table with one maker function for each editing mode joined
 * here, under the mode number that the panel's own class declares. Only function pointers are
 * handed over, so no panel is built by this code.
 */
#include "Win32/Sb/Panels/EditingPanels.h"

#include "Win32/Sb/Panels/AudioPanel.h"
#include "Win32/Sb/Panels/ColorPanel.h"
#include "Win32/Sb/Panels/CuttingRoomPanel.h"
#include "Win32/Sb/Panels/MotionPanel.h"
#include "Win32/Sb/Panels/SpectrumPanel.h"
#include "Win32/Sb/Panels/TextPanel.h"
#include "Win32/Sb/Panels/TransitionsPanel.h"
#include "Win32/Sb/Panels/WebPublishPanel.h"
#include "Win32/Sb/Views/EditingModes.h"

// To join another mode, include its panel header above and add one line pairing its kMode with its
// maker.
void JoinEditingPanels()
{
    InstallModePanelMaker(CTextPanel::kMode, &MakeTextPanel);
    InstallModePanelMaker(CTransitionsPanel::kMode, &MakeTransitionsPanel);
    InstallModePanelMaker(CColorPanel::kMode, &MakeColorPanel);
    InstallModePanelMaker(CWebPublishPanel::kMode, &MakeWebPublishPanel);
    // The cutting room.
    InstallModePanelMaker(CCuttingRoomPanel::kMode, &MakeCuttingRoomPanel);
    InstallModePanelMaker(CMotionPanel::kMode, &MakeMotionPanel);
    InstallModePanelMaker(CSpectrumPanel::kMode, &MakeSpectrumPanel);
    InstallModePanelMaker(CAudioPanel::kMode, &MakeAudioPanel);
}
