// The COM boundary: no C++ exception may unwind into a caller's C code.
#pragma once

#include <windows.h>

#include <new>

namespace win {

// Runs `body` (which returns an HRESULT) and turns an exception escaping it into the
// matching HRESULT: E_OUTOFMEMORY for std::bad_alloc, E_UNEXPECTED for anything else.
template <typename Body>
HRESULT Guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

}  // namespace win
