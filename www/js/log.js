// The attempt log live from /log, optionally for one domain only.
import { stream } from './api.js';
import { show } from './dom.js';
import { attemptRow } from './attempts.js';
import { onSubmit } from './page.js';

const KEPT = 500;
let socket = null;
let skipped = 0;

function follow(domain) {
    leave();
    document.getElementById('attempts').replaceChildren();
    skipped = 0;
    show('skipped', skipped);
    show('filter', domain || 'every domain');
    socket = stream('/log', { domain });
    const own = socket;
    own.addEventListener('open', () => show('log-state', 'open'));
    own.addEventListener('close', (closed) => {
        if (own === socket) show('log-state', `closed (${closed.code})`);
    });
    own.addEventListener('message', (message) => {
        let attempt;
        try {
            attempt = JSON.parse(message.data);
        } catch {
            return;
        }
        skipped += Number(attempt.skipped) || 0;
        show('skipped', skipped);
        const body = document.getElementById('attempts');
        body.prepend(attemptRow(attempt));
        while (body.rows.length > KEPT) body.deleteRow(-1);
    });
}

onSubmit('log-form', (form) => follow(form.get('domain').trim()));

export function enter() {
    follow(document.getElementById('log-domain').value.trim());
}

export function leave() {
    const closing = socket;
    socket = null;
    closing?.close();
}
