#pragma once

#include "web/BoardPicture.h"

#include <QByteArray>
#include <QJsonObject>

// The update a browser receives: the picture as compact JSON. Every text of the results file
// travels as a JSON string, which the page puts into the document as text only, so no text can
// become markup or script however it is written.
QByteArray ComposeBoardUpdate(const BoardPicture& picture);
// The same picture as a JSON object, to compare with the next one.
QJsonObject BoardUpdateObject(const BoardPicture& picture);
// What a page that holds the picture `before` needs to hold `after`: {"delta": {...}} with
// each top-level part that differs, and of the list each part that differs, its row count and
// the rows that differ or are new by their number ("rows": {"3": row}). The page keeps the rest.
QByteArray ComposeBoardDelta(const QJsonObject& before, const QJsonObject& after);
