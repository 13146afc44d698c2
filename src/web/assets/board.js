// SPDX-License-Identifier: GPL-3.0-or-later
'use strict';
// Draws the board as the program sends it, scaled to the window. Every text from the program
// goes into the page through textContent only: it is shown, never read as markup.

// A row of the picture before at another place: every coordinate moved by dx across and dy
// down, the sizes as they were.
function movedRow(row, dx, dy) {
    const moveRect = (rect) => [rect[0] + dx, rect[1] + dy, rect[2], rect[3]];
    return Object.assign({}, row, {
        rect: moveRect(row.rect),
        ops: row.ops.map(function (op) {
            const moved = Object.assign({}, op, {rect: moveRect(op.rect)});
            if (op.x !== undefined)
                moved.x = op.x + dx;
            if (op.y !== undefined)
                moved.y = op.y + dy;
            return moved;
        }),
    });
}

// The whole picture after a change sent by the program ({delta: ...}): the parts it names
// replace those of `picture`, and of the list the rows it moves (runs of [to, from, count, dx,
// dy] from the rows before) and the rows it names by number, cut to its row count. `picture`
// itself stays as it was.
function applyBoardDelta(picture, delta) {
    const next = Object.assign({}, picture, delta);
    const change = delta.list || {};
    const list = Object.assign({}, picture.list, change);
    const before = picture.list.rows;
    const rows = before.slice(0, change.rowCount ?? before.length);
    for (const [to, from, count, dx, dy] of change.moves || [])
        for (let i = 0; i < count; ++i)
            rows[to + i] = movedRow(before[from + i], dx, dy);
    for (const [number, row] of Object.entries(change.rows || {}))
        rows[Number(number)] = row;
    delete list.rowCount;
    delete list.moves;
    list.rows = rows;
    next.list = list;
    return next;
}

if (typeof module !== 'undefined')
    module.exports = { applyBoardDelta };

if (typeof document !== 'undefined') (function () {
    const board = document.getElementById('board');
    const waiting = document.getElementById('waiting');
    let latest = null;
    // Page pixels per board pixel. The board is drawn at the screen's size rather than scaled
    // as a whole: every edge is put on a pixel of the screen, so two cells that meet on the
    // board meet on the screen, with no hairline of what lies behind between them.
    let scale = 1;

    function place(boardPixels) {
        const ratio = window.devicePixelRatio || 1;
        return Math.round(boardPixels * scale * ratio) / ratio;
    }

    // A box at `rect` of the board inside `parent`, which lies at `origin` of the board.
    function box(parent, origin, rect, colour, className) {
        const div = document.createElement('div');
        if (className)
            div.className = className;
        const left = origin[0] + rect[0];
        const top = origin[1] + rect[1];
        div.style.left = (place(left) - place(origin[0])) + 'px';
        div.style.top = (place(top) - place(origin[1])) + 'px';
        div.style.width = (place(left + rect[2]) - place(left)) + 'px';
        div.style.height = (place(top + rect[3]) - place(top)) + 'px';
        div.style.backgroundColor = colour;
        parent.appendChild(div);
        return div;
    }

    function quoted(family) {
        return '"' + String(family).replace(/["\\]/g, '\\$&') + '"';
    }

    function fit(update) {
        const fitting = Math.min(window.innerWidth / update.width, window.innerHeight / update.height);
        scale = isFinite(fitting) && fitting > 0 ? fitting : 1;
    }

    function draw(update) {
        latest = update;
        // Until the operator starts the board its window holds only its first captions
        // ("Финиш 0"), which an audience would take for the race's.
        waiting.hidden = update.started === true;
        if (update.started !== true) {
            board.replaceChildren();
            board.dataset.updates = String(Number(board.dataset.updates || 0) + 1);
            return;
        }
        fit(update);
        const font = update.font;
        board.style.width = place(update.width) + 'px';
        board.style.height = place(update.height) + 'px';
        board.style.backgroundColor = update.background;
        board.style.fontFamily = font.families.map(quoted).join(', ');
        board.style.fontSize = font.pixelSize * scale + 'px';
        board.style.fontWeight = String(font.weight);
        board.style.fontStyle = font.italic ? 'italic' : 'normal';
        board.style.fontStretch = font.stretch + '%';
        board.style.color = font.colour;

        const parts = [];
        const holder = document.createElement('div');
        const header = update.header;
        const band = box(holder, [0, 0], header.rect, header.colour, 'caption header');
        band.textContent = header.caption;
        const count = box(band, header.rect, header.countRect, header.colour, 'caption count');
        count.textContent = header.count;
        parts.push(band);

        const at = update.list.rect;
        const list = box(holder, [0, 0], at, update.list.colour, 'list');
        for (const row of update.list.rows) {
            box(list, at, row.rect, 'transparent', 'row');
            for (const op of row.ops) {
                const area = box(list, at, op.rect, op.colour, op.text === undefined ? 'fill' : 'cell');
                if (op.text !== undefined) {
                    const text = document.createElement('span');
                    text.style.left = (place(at[0] + op.x) - place(at[0] + op.rect[0])) + 'px';
                    text.style.top = (place(at[1] + op.y) - place(at[1] + op.rect[1])) + 'px';
                    text.textContent = op.text;
                    area.appendChild(text);
                }
            }
        }
        parts.push(list);
        board.replaceChildren(...parts);
        board.dataset.updates = String(Number(board.dataset.updates || 0) + 1);
    }

    function connect() {
        const scheme = location.protocol === 'https:' ? 'wss://' : 'ws://';
        const socket = new WebSocket(scheme + location.host + '/stream');
        socket.binaryType = 'arraybuffer';
        const decoder = new TextDecoder();
        socket.onmessage = function (event) {
            try {
                const update = JSON.parse(typeof event.data === 'string' ? event.data : decoder.decode(event.data));
                // A change needs the picture it changes; a page has one from its first message.
                if (update.delta !== undefined)
                    draw(applyBoardDelta(latest, update.delta));
                else
                    draw(update);
            } catch (e) {
                console.error(e);
            }
        };
        // The program may restart or stop serving for a while: keep trying, gently.
        socket.onclose = function () { setTimeout(start, 1000); };
    }

    // Served from a folder by any web server, the page reads the whole picture from board.json
    // every second. The browser revalidates its copy (If-None-Match / If-Modified-Since), so an
    // unchanged board costs the server a 304. The board writes board.json at least every 10 s,
    // each time with a new sequence number: a page that sees none for 30 s has lost the board,
    // says so, and keeps the last board on screen.
    const pollMs = 1000;
    const staleMs = 30000;
    // How far the page's clock may be from the board's before a first picture is judged by
    // its own time.
    const clockToleranceMs = 15000;
    const stale = document.getElementById('stale');
    let shown = null;
    let freshAt = 0;

    function judgeStale() {
        stale.hidden = Date.now() - freshAt <= staleMs;
    }

    function readFolder() {
        // A request the network swallows must not stop the polling.
        const abort = new AbortController();
        const timer = setTimeout(function () { abort.abort(); }, 5000);
        return fetch('board.json', {cache: 'no-cache', signal: abort.signal}).then(function (response) {
            if (!response.ok)
                throw new Error('board.json: ' + response.status);
            return response.json();
        }).finally(function () { clearTimeout(timer); });
    }

    function take(picture) {
        // A restarted program counts from 1 again: the time tells its pictures apart.
        const which = picture.seq + ' ' + picture.made;
        if (which === shown)
            return;
        // A later picture is news by its coming, whatever the clocks say. The first may be the
        // last one a board that has since stopped wrote: its time says how old it is.
        const now = Date.now();
        const made = Date.parse(picture.made);
        freshAt = shown === null && isFinite(made) ? Math.min(now, made + clockToleranceMs) : now;
        shown = which;
        judgeStale();
        draw(picture);
    }

    function poll() {
        readFolder().then(take, function (e) { console.error(e); }).finally(function () {
            setTimeout(poll, pollMs);
        });
    }

    // A board.json beside the page means a folder; the board's own server has none.
    function start() {
        readFolder().then(function (picture) {
            setInterval(judgeStale, pollMs);
            setTimeout(poll, pollMs);
            take(picture);
        }, connect);
    }

    window.addEventListener('resize', function () {
        if (latest)
            draw(latest);
    });
    start();
})();
