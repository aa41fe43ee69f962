// Pools, the local addresses they send from, and pauses, edited through the form routes.
import { get, post, remove } from './api.js';
import { button, element, fill, row, show, when } from './dom.js';
import { guarded, onSubmit } from './page.js';

let pools = [];

function poolName(id) {
    return pools.find((pool) => pool.id === id)?.name;
}

function options(select, first) {
    select.replaceChildren(element('option', first, { value: '' }),
                           ...pools.map((pool) => element('option', pool.name, { value: pool.id })));
}

async function refresh() {
    await guarded(async () => {
        const [listed, addresses, pauses] = await Promise.all([get('/pools'), get('/poolips'), get('/paused')]);
        pools = listed;
        fill('pools', pools.map((pool) => row([pool.id, pool.name, pool.description,
            button('Delete', () => edit(() => remove('/pools', { id: pool.id })), { 'data-delete-pool': pool.name })])));
        fill('poolips', addresses.map((address) => row([address.id, poolName(address.pool_id) ?? address.pool_id,
            address.localip,
            button('Delete', () => edit(() => remove('/poolips', { id: address.id })),
                   { 'data-delete-poolip': address.localip })])));
        fill('pauses', pauses.map((pause) => {
            const from = typeof pause.from === 'number' ? poolName(pause.from) ?? `pool ${pause.from}` : pause.from;
            return row([pause.id, from ?? 'every source', pause.to ?? 'every target', pause.tag ?? 'every tag',
                Number(pause.expire) ? when(Number(pause.expire)) : 'never', pause.cluster ? 'yes' : 'no',
                button('Delete', () => edit(() => remove('/paused', { id: pause.id })),
                       { 'data-delete-pause': pause.id })]);
        }));
        options(document.getElementById('poolip-pool'), 'choose a pool');
        options(document.getElementById('pause-pool'), 'every source');
    });
}

/** Runs one change, shows what it answered and lists again. */
async function edit(change) {
    const answer = await guarded(change);
    if (answer && answer.result) show('result', `${answer.result}, row ${answer.id}`);
    else if (answer && answer.id) show('result', `row ${answer.id}`);
    await refresh();
}

/** A form whose fields make one change; it is cleared once the change is listed. */
function editing(id, fields) {
    onSubmit(id, (form, element) => edit(() => fields(form)).then(() => element.reset()));
}

editing('pool-form', (form) => post('/pools', { name: form.get('name'), description: form.get('description') }));
editing('poolip-form', (form) => post('/poolips', { localip: form.get('localip'), pool_id: form.get('pool_id') }));
editing('pause-form', (form) => {
    const minutes = Number(form.get('minutes')) || 0;
    return post('/paused', {
        from: form.get('localip') || form.get('pool') || '*',
        to: form.get('to') || '*',
        tag: form.get('tag') || '*',
        expire: minutes > 0 ? Math.floor(Date.now() / 1000) + minutes * 60 : 0,
        cluster: 1,
    });
});

export const enter = refresh;
export function leave() {}
