// What every page behind the login shares: the user from /loggedon, the logout and a line for failures.
import { get, post } from './api.js';
import { show } from './dom.js';

/** Shows the user, or goes to the login page when nobody is logged in; the /loggedon answer. */
export async function session() {
    const who = await get('/loggedon');
    if (!who || who.authenticated !== 1) {
        location.replace('/');
        return null;
    }
    show('user', who.username);
    document.getElementById('logout').addEventListener('click', async () => {
        try {
            await post('/logout');
        } finally {
            location.assign('/');
        }
    });
    return who;
}

/** Runs `work`, showing its failure on the page's status line instead of throwing. */
export async function guarded(work) {
    try {
        const result = await work();
        show('status', '');
        return result;
    } catch (failure) {
        show('status', failure.message);
        return undefined;
    }
}

/** Calls `refresh` now and then every `seconds`. */
export function every(seconds, refresh) {
    refresh();
    return setInterval(refresh, seconds * 1000);
}
