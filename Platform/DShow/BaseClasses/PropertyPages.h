#pragma once
// The property pages a filter names through ISpecifyPropertyPages: the
// list GetPages hands out, in task memory that the caller frees, as the
// system filters and the plug-ins alike answer it.

#include <initializer_list>

#include "Platform/Com/PropertyPage.h"

// ISpecifyPropertyPages::GetPages with these pages, in this order:
// E_POINTER without `pages`, E_OUTOFMEMORY (and no pages) when the list
// cannot be allocated.
HRESULT PagesOf(CAUUID* pages, std::initializer_list<const GUID*> ids);
