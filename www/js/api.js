// The console's routes: JSON views by GET, form routes by POST and DELETE, streams over WebSockets, all on the
// page's own origin with the session cookie.

export class HttpError extends Error {
    constructor(status) {
        super(`the console answered ${status}`);
        this.status = status;
    }
}

async function request(method, path, fields) {
    const init = { method, credentials: 'same-origin', cache: 'no-store' };
    // a form body, so that the form routes take it (a JSON body goes to the REST routes)
    if (fields !== undefined) init.body = new URLSearchParams(fields);
    const response = await fetch(path, init);
    if (!response.ok) throw new HttpError(response.status);
    const text = await response.text();
    return text === '' ? null : JSON.parse(text);
}

export const get = (path) => request('GET', path);
export const post = (path, fields = {}) => request('POST', path, fields);
export const remove = (path, fields) => request('DELETE', path, fields);

/** A WebSocket to `path` of this origin with the given query variables (empty ones left out). */
export function stream(path, variables = {}) {
    const url = new URL(path, location.href);
    url.protocol = location.protocol === 'https:' ? 'wss:' : 'ws:';
    for (const [name, value] of Object.entries(variables))
        if (value !== undefined && value !== null && value !== '') url.searchParams.set(name, value);
    return new WebSocket(url);
}
