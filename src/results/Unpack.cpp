// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unpack.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr qsizetype Step = 64 * 1024;

Unpacked Refused(const QString& reason) {
    Unpacked out;
    out.reason = reason;
    return out;
}

QString TooLarge(qsizetype maxBytes) {
    return QStringLiteral("распакованное сообщение больше %1 МиБ").arg(maxBytes / (1024 * 1024));
}

// Inflates `packed` (windowBits as zlib takes them), the output grown a step at a time and
// never past `maxBytes`. `used` gets how many input bytes the stream took.
Unpacked Inflate(QByteArrayView packed, int windowBits, qsizetype maxBytes, qsizetype* used) {
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    if (inflateInit2(&stream, windowBits) != Z_OK)
        return Refused(QStringLiteral("распаковка не началась"));
    Unpacked out;
    qsizetype filled = 0;
    const unsigned char* next = reinterpret_cast<const unsigned char*>(packed.data());
    qsizetype left = packed.size();
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (filled == out.bytes.size()) {
            if (filled >= maxBytes) {
                inflateEnd(&stream);
                return Refused(TooLarge(maxBytes));
            }
            out.bytes.resize(std::min(maxBytes, filled + std::max(Step, filled / 2)));
        }
        // zlib counts in 32 bits: the input is given to it in pieces no larger than that.
        if (stream.avail_in == 0 && left > 0) {
            const uInt piece = uInt(std::min<qsizetype>(left, 1 << 30));
            stream.next_in = const_cast<Bytef*>(next);
            stream.avail_in = piece;
            next += piece;
            left -= piece;
        }
        const qsizetype room = std::min<qsizetype>(out.bytes.size() - filled, 1 << 30);
        stream.next_out = reinterpret_cast<Bytef*>(out.bytes.data() + filled);
        stream.avail_out = uInt(room);
        status = inflate(&stream, Z_NO_FLUSH);
        filled += room - qsizetype(stream.avail_out);
        if (status == Z_BUF_ERROR && stream.avail_in == 0 && left == 0)
            break; // cut short
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
            break;
    }
    const qsizetype taken = packed.size() - left - qsizetype(stream.avail_in);
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        return Refused(QStringLiteral("сжатое сообщение повреждено или оборвано"));
    out.bytes.truncate(filled);
    out.ok = true;
    *used = taken;
    return out;
}

quint32 Le16(QByteArrayView b, qsizetype at) {
    return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8;
}
quint32 Le32(QByteArrayView b, qsizetype at) {
    return Le16(b, at) | Le16(b, at + 2) << 16;
}

} // namespace

Unpacked Gunzip(QByteArrayView packed, qsizetype maxBytes) {
    qsizetype used = 0;
    Unpacked out = Inflate(packed, 16 + MAX_WBITS, maxBytes, &used);
    if (out.ok && used != packed.size())
        return Refused(QStringLiteral("после сжатого сообщения лишние байты"));
    return out;
}

bool LooksLikeZip(QByteArrayView bytes) {
    return bytes.startsWith("PK\x03\x04");
}

Unpacked UnzipSingleFile(QByteArrayView zip, qsizetype maxBytes) {
    // The end record: 22 bytes, after at most a 64 KiB comment.
    constexpr qsizetype EndSize = 22;
    qsizetype end = -1;
    for (qsizetype at = zip.size() - EndSize; at >= 0 && at >= zip.size() - EndSize - 0xFFFF;
         --at) {
        if (Le32(zip, at) == 0x06054b50 && at + EndSize + Le16(zip, at + 20) == zip.size()) {
            end = at;
            break;
        }
    }
    if (end < 0)
        return Refused(QStringLiteral("архив zip оборван или повреждён"));
    if (Le16(zip, end + 4) != 0 || Le16(zip, end + 6) != 0 || Le16(zip, end + 8) != 1 ||
        Le16(zip, end + 10) != 1)
        return Refused(QStringLiteral("в архиве zip не один файл"));
    const qsizetype central = Le32(zip, end + 16);
    if (central + 46 > end || Le32(zip, central) != 0x02014b50)
        return Refused(QStringLiteral("архив zip повреждён"));
    const quint32 flags = Le16(zip, central + 8);
    const quint32 method = Le16(zip, central + 10);
    const quint32 crc = Le32(zip, central + 16);
    const qsizetype packedSize = Le32(zip, central + 20);
    const qsizetype size = Le32(zip, central + 24);
    const qsizetype local = Le32(zip, central + 42);
    if (flags & 1)
        return Refused(QStringLiteral("архив zip зашифрован"));
    if (method != 0 && method != 8)
        return Refused(QStringLiteral("архив zip сжат неизвестным способом"));
    if (size > maxBytes)
        return Refused(TooLarge(maxBytes));
    if (local + 30 > central || Le32(zip, local) != 0x04034b50)
        return Refused(QStringLiteral("архив zip повреждён"));
    const qsizetype data = local + 30 + Le16(zip, local + 26) + Le16(zip, local + 28);
    if (data > central || packedSize > central - data)
        return Refused(QStringLiteral("архив zip повреждён"));
    const QByteArrayView packed = zip.sliced(data, packedSize);
    Unpacked out;
    if (method == 0) {
        out.bytes = packed.toByteArray();
        out.ok = true;
    } else {
        qsizetype used = 0;
        out = Inflate(packed, -MAX_WBITS, maxBytes, &used);
        if (!out.ok)
            return out;
    }
    if (out.bytes.size() != size || crc32(0, reinterpret_cast<const Bytef*>(out.bytes.constData()),
                                          uInt(out.bytes.size())) != crc)
        return Refused(QStringLiteral("архив zip повреждён (не сходится контрольная сумма)"));
    return out;
}
