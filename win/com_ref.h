// Counted COM references: WRL's ComPtr, and taking over a reference already owned.
#pragma once

#include <wrl/client.h>

namespace win {

using Microsoft::WRL::ComPtr;

// Takes over a reference the caller already owns (a new object, an out argument)
// without adding one: MinGW's ComPtr::Attach adds a reference where Microsoft's does not.
template <typename T>
ComPtr<T> Adopt(T* owned) noexcept {
    ComPtr<T> result;
    *result.ReleaseAndGetAddressOf() = owned;
    return result;
}

}  // namespace win
