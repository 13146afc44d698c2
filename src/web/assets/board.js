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

    function box(parent, rect, colour, className) {
        const div = document.createElement('div');
        if (className)
            div.className = className;
        div.style.left = rect[0] + 'px';
        div.style.top = rect[1] + 'px';
        div.style.width = rect[2] + 'px';
        div.style.height = rect[3] + 'px';
        div.style.backgroundColor = colour;
        parent.appendChild(div);
        return div;
    }

    function quoted(family) {
        return '"' + String(family).replace(/["\\]/g, '\\$&') + '"';
    }

    function fit() {
        if (!latest)
            return;
        const scale = Math.min(window.innerWidth / latest.width, window.innerHeight / latest.height);
        board.style.transform = 'scale(' + (isFinite(scale) && scale > 0 ? scale : 1) + ')';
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
        const font = update.font;
        board.style.width = update.width + 'px';
        board.style.height = update.height + 'px';
        board.style.backgroundColor = update.background;
        board.style.fontFamily = font.families.map(quoted).join(', ');
        board.style.fontSize = font.pixelSize + 'px';
        board.style.fontWeight = String(font.weight);
        board.style.fontStyle = font.italic ? 'italic' : 'normal';
        board.style.fontStretch = font.stretch + '%';
        board.style.color = font.colour;

        const parts = [];
        const holder = document.createElement('div');
        const header = update.header;
        const band = box(holder, header.rect, header.colour, 'caption header');
        band.textContent = header.caption;
        const count = box(band, header.countRect, header.colour, 'caption count');
        count.textContent = header.count;
        parts.push(band);

        const list = box(holder, update.list.rect, update.list.colour, 'list');
        for (const row of update.list.rows) {
            const item = box(list, row.rect, 'transparent', 'row');
            for (const op of row.ops) {
                const area = box(list, op.rect, op.colour, op.text === undefined ? 'fill' : 'cell');
                if (op.text !== undefined) {
                    const text = document.createElement('span');
                    text.style.left = (op.x - op.rect[0]) + 'px';
                    text.style.top = (op.y - op.rect[1]) + 'px';
                    text.textContent = op.text;
                    area.appendChild(text);
                }
            }
        }
        parts.push(list);
        board.replaceChildren(...parts);
        board.dataset.updates = String(Number(board.dataset.updates || 0) + 1);
        fit();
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
    const stale = document.getElementById('stale');
    let shown = null;
    let freshAt = 0;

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
        shown = which;
        freshAt = Date.now();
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
            setInterval(function () { stale.hidden = Date.now() - freshAt <= staleMs; }, pollMs);
            setTimeout(poll, pollMs);
            take(picture);
        }, connect);
    }

    window.addEventListener('resize', fit);
    start();
})();
