// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/WindowColourKey.h"

#include <windows.h>

bool SetWindowColourKey(quintptr windowId, quint32 rgb, bool enabled) {
    HWND window = reinterpret_cast<HWND>(windowId);
    if (!window)
        return false;
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
    if (!enabled) {
        if (style & WS_EX_LAYERED)
            SetWindowLongPtrW(window, GWL_EXSTYLE, style & ~LONG_PTR(WS_EX_LAYERED));
        return false;
    }
    if (!(style & WS_EX_LAYERED))
        SetWindowLongPtrW(window, GWL_EXSTYLE, style | WS_EX_LAYERED);
    // The system takes the colour as 0x00BBGGRR.
    const COLORREF key = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    return SetLayeredWindowAttributes(window, key, 255, LWA_COLORKEY) != 0;
}
