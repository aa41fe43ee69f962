// Every value from the server reaches the page through textContent: attempts carry remote servers' replies and
// senders' texts, which must never become markup.

/** A new element of `tag` holding `text` (null or undefined: none) and the given attributes. */
export function element(tag, text, attributes = {}) {
    const node = document.createElement(tag);
    if (text !== undefined && text !== null) node.textContent = String(text);
    for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, String(value));
    return node;
}

/** A table row of text cells; a cell that is already a node goes in as it is. */
export function row(cells) {
    const tr = document.createElement('tr');
    for (const cell of cells) {
        const td = document.createElement('td');
        if (cell instanceof Node) td.append(cell);
        else if (cell !== undefined && cell !== null) td.textContent = String(cell);
        tr.append(td);
    }
    return tr;
}

/** Replaces what `id` holds by the rows. */
export function fill(id, rows) {
    document.getElementById(id).replaceChildren(...rows);
}

/** Sets the text of the element `id`. */
export function show(id, text) {
    document.getElementById(id).textContent = text === undefined || text === null ? '' : String(text);
}

/** A button that runs `action` when clicked. */
export function button(label, action, attributes = {}) {
    const node = element('button', label, { type: 'button', ...attributes });
    node.addEventListener('click', action);
    return node;
}

/**
 * Every time the pages show, in one form: ISO 8601 in UTC with its zone ("2026-12-28T17:29:54Z"), the clock of the
 * server's logs. `time` is seconds since the epoch or the server's own "YYYY-MM-DD HH:MM:SS" text (UTC, a fraction
 * allowed); none is shown as nothing, any other text as it came.
 */
export function when(time) {
    if (!time) return '';
    if (typeof time === 'number') {
        const date = new Date(Math.floor(time) * 1000);
        return Number.isNaN(date.getTime()) ? '' : date.toISOString().replace(/\.\d+Z$/, 'Z');
    }
    const parts = /^(\d{4}-\d{2}-\d{2})[ T](\d{2}:\d{2}:\d{2})(\.\d+)?Z?$/.exec(String(time));
    return parts ? `${parts[1]}T${parts[2]}Z` : String(time);
}
