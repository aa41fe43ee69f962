// What the views share: a line for failures and refreshing on a timer.
import { show } from './dom.js';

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

/** Calls `refresh` now and then every `seconds` until the returned function is called. */
export function every(seconds, refresh) {
    refresh();
    const timer = setInterval(refresh, seconds * 1000);
    return () => clearInterval(timer);
}

/** Sends the fields of form `id` to `change` on submit, without leaving the page. */
export function onSubmit(id, change) {
    document.getElementById(id).addEventListener('submit', (event) => {
        event.preventDefault();
        change(new FormData(event.target), event.target);
    });
}
