// The console's one page: the login form, or the views behind it, one at a time as the address's fragment names
// them (#state, #pools, #log, #files), so that a reload stays on the view it shows.
import { get } from './api.js';
import { show } from './dom.js';
import * as login from './login.js';
import * as state from './state.js';
import * as pools from './pools.js';
import * as log from './log.js';
import * as files from './files.js';

const views = { state, pools, log, files };
let current = null;

async function route() {
    const name = Object.hasOwn(views, location.hash.slice(1)) ? location.hash.slice(1) : 'state';
    if (name === current) return;
    if (current) views[current].leave();
    current = name;
    for (const section of document.querySelectorAll('[data-view]')) section.hidden = section.dataset.view !== name;
    for (const link of document.querySelectorAll('header nav a')) {
        if (link.hash === `#${name}`) link.setAttribute('aria-current', 'page');
        else link.removeAttribute('aria-current');
    }
    try {
        await views[name].enter();
    } catch (failure) {
        show('status', failure.message);
    }
}

async function start() {
    const who = await get('/loggedon');
    if (!who || who.authenticated !== 1) {
        document.getElementById('login-view').hidden = false;
        await login.enter();
        return;
    }
    show('user', who.username);
    document.getElementById('logout').addEventListener('click', async () => {
        // the answer is a redirect to the login page with the cookie cleared, no JSON: it is not followed
        await fetch('/logout', { method: 'POST', credentials: 'same-origin', redirect: 'manual' }).catch(() => null);
        location.replace('/');
    });
    document.getElementById('console-view').hidden = false;
    window.addEventListener('hashchange', route);
    await route();
}

start().catch((failure) => show('status', failure.message));
