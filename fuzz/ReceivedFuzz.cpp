// SPDX-License-Identifier: GPL-3.0-or-later
// Messages as anyone on the venue's network may send them to the receiving board.
#include "FuzzCheck.h"
#include "results/ReceivedEvent.h"
#include "results/Unpack.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte says how the rest came: plain, gzip or zip, for SportOrg or MeOS. Two
    // messages in a row, cut at the first byte 0x01, the second taken into the first's event.
    if (size == 0)
        return 0;
    const int how = data[0] % 6;
    const QByteArray input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const qsizetype cut = input.indexOf('\x01');
    const QByteArray messages[2] = {cut < 0 ? QByteArray() : input.first(cut),
                                    cut < 0 ? input : input.sliced(cut + 1)};
    constexpr qsizetype Bound = 1 << 20;
    const bool meos = how >= 3;
    ReceivedEvent event;
    for (const QByteArray& sent : messages) {
        Unpacked body;
        if (how % 3 == 1)
            body = Gunzip(sent, Bound);
        else if (how % 3 == 2)
            body = UnzipSingleFile(sent, Bound);
        else
            body = Unpacked{true, {}, sent};
        Require(body.bytes.size() <= Bound, "unpacked past the bound");
        Require(body.ok || !body.reason.isEmpty(), "refused unpacking without a reason");
        if (!body.ok)
            continue;
        const QByteArray before = event.lines();
        const QByteArray kept = event.state();
        const ReceiveOutcome outcome =
            meos ? event.takeMeos(body.bytes) : event.takeSportOrg(body.bytes);
        if (!outcome.taken) {
            Require(!outcome.reason.isEmpty(), "a message refused without a reason");
            Require(event.lines() == before, "a refused message changed the lines");
            Require(event.state() == kept, "a refused message changed the event");
            continue;
        }
        // What a board started again takes back is the event it had.
        ReceivedEvent restored;
        Require(restored.restore(event.state()), "the kept event was not taken back");
        Require(restored.lines() == event.lines(), "the event taken back shows other lines");
    }
    return 0;
}
