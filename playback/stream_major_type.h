// The major type the first stretch of the graph asks for: from the video file's
// extension, then checked against what the source filter actually offers.
#pragma once

#include <string_view>

#include <dshow.h>

namespace playback {

// ".wmv" (letters A-Z folded) takes MEDIATYPE_Video, anything else MEDIATYPE_Stream.
// The extension runs from the last "." to the end when that "." comes after the
// last "\" and ":"; otherwise it is empty.
const GUID& MajorTypeByExtension(std::wstring_view path);

// The extension's major type when one of the source's output pins offers it;
// otherwise the other of the two (video for a source that splits by itself, as a
// registered .mp4 or .mkv source does; a byte stream where a .wmv gets a plain file
// source) when a pin offers that. Falls back to the extension's choice.
GUID FirstStretchMajorType(std::wstring_view path, IBaseFilter* source);

}  // namespace playback
