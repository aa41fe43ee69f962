// The attempt log live from /log, optionally for one domain only.
import { stream } from './api.js';
import { show } from './dom.js';
import { attemptRow } from './attempts.js';
import { session } from './page.js';

const KEPT = 500;
let socket = null;
let skipped = 0;

function follow(domain) {
    if (socket) socket.close();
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

async function start() {
    if (!(await session())) return;
    document.getElementById('log-form').addEventListener('submit', (event) => {
        event.preventDefault();
        follow(new FormData(event.target).get('domain').trim());
    });
    follow('');
}

start().catch((failure) => show('status', failure.message));
