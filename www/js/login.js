// The login form: a session cookie from POST /login, then the console's views.
import { get, HttpError } from './api.js';
import { show } from './dom.js';
import { onSubmit } from './page.js';

export async function enter() {
    const server = await get('/start');
    show('login-version', `version ${server.version}`);
}

onSubmit('login', async (form) => {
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
        location.reload();
    } catch (failure) {
        refusal.textContent = failure.message;
        refusal.hidden = false;
    }
});
