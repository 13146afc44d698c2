// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "board/logic/RowLayout.h"

#include <ostream>

// Readable failures: gtest would otherwise print the operations as raw bytes.
inline void PrintTo(const DrawOp& op, std::ostream* os) {
    *os << (op.kind == DrawOp::Kind::Fill ? "Fill(" : "Text(") << op.rect.left << ',' << op.rect.top
        << ',' << op.rect.right << ',' << op.rect.bottom << " #" << std::hex << op.colour
        << std::dec;
    if (op.kind == DrawOp::Kind::Text)
        *os << " at " << op.x << ',' << op.y << " \"" << op.text.toStdString() << '"';
    *os << ')';
}
