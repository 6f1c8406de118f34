#pragma once
// The factory production templates the program ships in its default
// template file: uncompressed, Motion-JPEG and Cinepak AVI, DV for NTSC and
// PAL, MPEG-1 Video CD for NTSC and PAL, MPEG-2 at 6 Mbit/s and RealVideo.
// Windows Media templates are not among them: they are made from the
// system profiles on the user's machine.

class CProdTemplate;

// Adds every factory template to `store` (whose compressors are added);
// returns how many were stored.
int WriteFactoryTemplates(CProdTemplate& store);
// The number of factory templates.
int FactoryTemplateCount();
