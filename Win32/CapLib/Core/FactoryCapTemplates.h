#pragma once
// The factory capture templates the program ships in its default
// "CapTemplate.tpl": four PCM audio templates for every device, and video
// templates for the simulated capture card (uncompressed, Motion-JPEG,
// MPEG-2 and Video CD) and the simulated DV camcorder, each for the NTSC
// and the PAL standard class. Their entry names are fixed, so that
// restoring the factory templates finds them again in every version.

class CCapTemplate;

// The number of factory templates.
int FactoryCapTemplateCount();
// Adds every factory template to the store; the number stored.
int WriteFactoryCapTemplates(CCapTemplate& store);
