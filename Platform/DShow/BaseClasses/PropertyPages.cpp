/*
 * Builds the counted GUID list in COM task memory that a property page query returns.
 */
#include "Platform/DShow/BaseClasses/PropertyPages.h"

#include "Platform/DShow/BaseClasses/ComBase.h"

HRESULT PagesOf(CAUUID* pages, std::initializer_list<const GUID*> ids)
{
    CheckPointer(pages, E_POINTER);
    pages->cElems = 0;
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(ids.size() * sizeof(GUID)));
    if (!pages->pElems)
        return E_OUTOFMEMORY;
    // The count grows with the copies, so it ends equal to ids.size().
    for (const GUID* id : ids)
        pages->pElems[pages->cElems++] = *id;
    return S_OK;
}
