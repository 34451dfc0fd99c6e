/*
 * Chooses the major type for the first connection of the graph. The path's extension gives a first
 * choice, which is then checked against the media types that the source's output pins list. The
 * walk over the pins takes a visitor, which ends it early by returning true.
 */
#include "playback/stream_major_type.h"

#include <wrl/client.h>

#include <utility>

#include "win/media_type.h"

using Microsoft::WRL::ComPtr;

namespace playback {

namespace {

// Maps A-Z to a-z and leaves other characters alone, whatever the locale.
wchar_t FoldAsciiUpper(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

bool IsWmvExtension(std::wstring_view path) {
    // The last of the three separators decides: in "D:\a.wmv\clip" it is the second backslash, so
    // there is no extension.
    const size_t last = path.find_last_of(L".\\:");
    if (last == std::wstring_view::npos || path[last] != L'.') return false;
    const std::wstring_view extension = path.substr(last);
    constexpr std::wstring_view wmv = L".wmv";
    if (extension.size() != wmv.size()) return false;
    for (size_t i = 0; i < wmv.size(); ++i) {
        if (FoldAsciiUpper(extension[i]) != wmv[i]) return false;
    }
    return true;
}

// Calls visit(majortype) for every media type of every output pin, in order,
// until visit returns true.
template <typename Visit>
void ForEachOutputMajorType(IBaseFilter* source, Visit visit) {
    ComPtr<IEnumPins> pins;
    if (FAILED(source->EnumPins(&pins)) || !pins) return;
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK && pin) {
        PIN_DIRECTION direction{};
        if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_OUTPUT) continue;
        ComPtr<IEnumMediaTypes> types;
        if (FAILED(pin->EnumMediaTypes(&types)) || !types) continue;
        AM_MEDIA_TYPE* type = nullptr;
        while (types->Next(1, &type, nullptr) == S_OK && type) {
            // type is nulled as its pointer moves to owned, so the loop test cannot see the
            // previous round's block.
            const win::UniqueMediaType owned(std::exchange(type, nullptr));
            if (visit(owned.get()->majortype)) return;
        }
    }
}

}  // namespace

const GUID& MajorTypeByExtension(std::wstring_view path) {
    return IsWmvExtension(path) ? MEDIATYPE_Video : MEDIATYPE_Stream;
}

GUID FirstStretchMajorType(std::wstring_view path, IBaseFilter* source) {
    const GUID& wanted = MajorTypeByExtension(path);
    if (!source) return wanted;
    const GUID& other = IsEqualGUID(wanted, MEDIATYPE_Video) ? MEDIATYPE_Stream : MEDIATYPE_Video;
    bool offersWanted = false;
    bool offersOther = false;
    ForEachOutputMajorType(source, [&](const GUID& major) {
        offersWanted = offersWanted || IsEqualGUID(major, wanted);
        offersOther = offersOther || IsEqualGUID(major, other);
        return offersWanted;
    });
    // For "a.mp4" wanted is stream: pins listing only video and audio give video, while pins
    // listing neither stream nor video keep stream.
    return !offersWanted && offersOther ? other : wanted;
}

}  // namespace playback
