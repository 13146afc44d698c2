#pragma once

#include "web/BoardPicture.h"

#include <QByteArray>

// The update a browser receives: the picture as compact JSON. Every text of the results file
// travels as a JSON string, which the page puts into the document as text only, so no text can
// become markup or script however it is written.
QByteArray ComposeBoardUpdate(const BoardPicture& picture);
