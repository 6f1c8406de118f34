#include "Win32/Imaging/ImageBase.h"

// Out of line so the class's virtual table has one home.
CImageBase::~CImageBase() = default;
