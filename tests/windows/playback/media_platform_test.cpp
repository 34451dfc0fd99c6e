/*
 * Compares the class, interface and media type identifiers that the program uses with the values
 * written out here as text. A wrong digit would otherwise surface only at run time, as a failed
 * creation, query or type match. Each identifier is converted to text first, so a mismatch prints
 * in readable form.
 */
#include "playback/media_platform.h"

#include <string>

#include <gtest/gtest.h>

#include "subtitle_filter/direct_vob_sub.h"

namespace {

std::wstring Text(const GUID& guid) {
    // The braced form takes 38 characters and a terminator, 39 in all. With too small a buffer
    // StringFromGUID2 returns 0.
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

TEST(MediaPlatform, IdentifiersHaveTheirPublishedValues) {
    struct Row {
        const char* name;
        const GUID& guid;
        // Must use upper-case hex digits and braces, as StringFromGUID2 writes them, because the
        // comparison is case-sensitive.
        const wchar_t* value;
    };
    const Row rows[] = {
        {"CLSID_FilterGraph", CLSID_FilterGraph, L"{E436EBB3-524F-11CE-9F53-0020AF0BA770}"},
        {"CLSID_CaptureGraphBuilder2", CLSID_CaptureGraphBuilder2,
         L"{BF87B6E1-8C27-11D0-B3F0-00AA003761C5}"},
        {"CLSID_DirectVobSub", playback::CLSID_DirectVobSub,
         L"{93A22E7A-5091-45EF-BA61-6DA26156A5D0}"},
        {"CLSID_AudioRender", CLSID_AudioRender, L"{E30629D1-27E5-11CE-875D-00608CB78066}"},
        {"CLSID_VideoMixingRenderer", CLSID_VideoMixingRenderer,
         L"{B87BEB7B-8D29-423F-AE4D-6582C10175AC}"},
        {"CLSID_VideoRenderer", CLSID_VideoRenderer, L"{70E102B0-5556-11CE-97C0-00AA0055595A}"},
        {"IID_IGraphBuilder", IID_IGraphBuilder, L"{56A868A9-0AD4-11CE-B03A-0020AF0BA770}"},
        {"IID_ICaptureGraphBuilder2", IID_ICaptureGraphBuilder2,
         L"{93E5A4E0-2D50-11D2-ABFA-00A0C9C6E38D}"},
        {"IID_IBaseFilter", IID_IBaseFilter, L"{56A86895-0AD4-11CE-B03A-0020AF0BA770}"},
        {"IID_IMediaControl", IID_IMediaControl, L"{56A868B1-0AD4-11CE-B03A-0020AF0BA770}"},
        {"IID_IVideoWindow", IID_IVideoWindow, L"{56A868B4-0AD4-11CE-B03A-0020AF0BA770}"},
        {"IID_IDirectVobSub", IID_IDirectVobSub, L"{EBE1FB08-3957-47CA-AF13-5827E5442E56}"},
        {"MEDIATYPE_Video", MEDIATYPE_Video, L"{73646976-0000-0010-8000-00AA00389B71}"},
        {"MEDIATYPE_Stream", MEDIATYPE_Stream, L"{E436EB83-524F-11CE-9F53-0020AF0BA770}"},
        {"MEDIATYPE_Audio", MEDIATYPE_Audio, L"{73647561-0000-0010-8000-00AA00389B71}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The left side is a std::wstring, so the characters are compared and not the pointers.
        EXPECT_EQ(Text(row.guid), row.value);
    }
}

}  // namespace
