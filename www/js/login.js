import { get, HttpError } from './api.js';
import { show } from './dom.js';

async function start() {
    const who = await get('/loggedon');
    if (who && who.authenticated === 1) {
        location.replace('state.html');
        return;
    }
    const server = await get('/start');
    show('version', `version ${server.version}`);
}

document.getElementById('login').addEventListener('submit', async (event) => {
    event.preventDefault();
    const form = new FormData(event.target);
    const refusal = document.getElementById('refusal');
    refusal.hidden = true;
    try {
        const response = await fetch('/login', {
            method: 'POST',
            credentials: 'same-origin',
            body: new URLSearchParams({ username: form.get('username'), password: form.get('password') }),
        });
        if (response.status === 401) throw new Error('Wrong user name or password.');
        if (!response.ok) throw new HttpError(response.status);
        location.assign('state.html');
    } catch (failure) {
        refusal.textContent = failure.message;
        refusal.hidden = false;
    }
});

start().catch((failure) => show('refusal', failure.message));
