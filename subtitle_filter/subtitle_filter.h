// The program's own subtitle filter: a DirectShow transform filter that draws the
// subtitles of a file into the video passing through it. Created in-process,
// without any COM registration.
#pragma once

#include <objbase.h>

namespace subtitle_filter {

// Creates a new filter and returns the requested interface of it (IBaseFilter,
// IDirectVobSub, ...), with one reference owned by the caller.
HRESULT CreateSubtitleFilter(REFIID riid, void** object);

}  // namespace subtitle_filter
