// The subtitle filter's control interface, as the program talks to it: the
// third-party DirectVobSub filter where its class is registered, the program's
// own filter otherwise. Only the first two entries after IUnknown are declared;
// the order is what matters, since put_FileName must be the fifth of the table.
#pragma once

#include <objbase.h>

#include "win/com_object.h"

// {EBE1FB08-3957-47CA-AF13-5827E5442E56}
inline constexpr IID IID_IDirectVobSub = {
    0xEBE1FB08, 0x3957, 0x47CA, {0xAF, 0x13, 0x58, 0x27, 0xE5, 0x44, 0x2E, 0x56}};

struct IDirectVobSub : public IUnknown {
    // Copies the current subtitle path into a buffer of MAX_PATH characters.
    virtual HRESULT STDMETHODCALLTYPE get_FileName(LPWSTR fileName) = 0;
    // Loads the subtitles of the file; null or empty means no subtitles.
    virtual HRESULT STDMETHODCALLTYPE put_FileName(LPCWSTR fileName) = 0;
};

template <>
struct win::InterfaceId<IDirectVobSub> {
    static const IID& Get() { return IID_IDirectVobSub; }
};
