// The live state: start time and version, the sending MTAs, pools, domain groups, SMTP connections, and the
// delivery state's counters from /events.
import { get, stream } from './api.js';
import { fill, row, show, when } from './dom.js';
import { every, guarded } from './page.js';

// places in a "counters" event's 24 numbers
const ATTEMPTS = 3;
const DELIVERIES = 5;
const ERRORS = 6;

const seen = { messages: 0, failures: 0, attempts: 0, deliveries: 0, errors: 0 };

function showSeen() {
    show('events-messages', seen.messages);
    show('events-failures', seen.failures);
    show('counted-attempts', seen.attempts);
    show('counted-deliveries', seen.deliveries);
    show('counted-errors', seen.errors);
}

function onEvent(text) {
    seen.messages += 1;
    let event;
    try {
        event = JSON.parse(text);
    } catch {
        seen.failures += 1;
        showSeen();
        return;
    }
    if (event.event === 'counters' && event.tag === undefined && Array.isArray(event.data)) {
        seen.attempts += Number(event.data[ATTEMPTS]) || 0;
        seen.deliveries += Number(event.data[DELIVERIES]) || 0;
        seen.errors += Number(event.data[ERRORS]) || 0;
    } else if (event.event === 'runtime') {
        show('runtime-deliveries', event.deliveries?.total);
        show('runtime-consumed', event.consumed?.total);
        show('runtime-minute', event.deliveries?.minute?.[0]);
    }
    showSeen();
}

let socket = null;
let stop = null;

function follow() {
    const own = stream('/events');
    own.addEventListener('open', () => show('events-state', 'open'));
    own.addEventListener('message', (message) => onEvent(message.data));
    own.addEventListener('close', (closed) => {
        if (own === socket) show('events-state', `closed (${closed.code})`);
    });
    return own;
}

async function refresh() {
    await guarded(async () => {
        const [mtas, pools, domains, connections] = await Promise.all([
            get('/mtas'), get('/pools'), get('/domains'), get('/connections'),
        ]);
        const names = new Map([[0, 'default'], ...pools.map((pool) => [pool.id, pool.name])]);
        fill('mtas', mtas.map((mta) => row([mta.ip, mta.name, names.get(mta.pool_id) ?? mta.pool_id, mta.state])));
        fill('state-pools', pools.map((pool) => row([pool.id, pool.name, pool.description])));
        fill('domains', domains.map((domain) => row([domain])));
        show('incoming', connections.incoming);
        show('connecting', connections.connecting);
        show('connected', connections.connected);
    });
}

export async function enter() {
    for (const name of Object.keys(seen)) seen[name] = 0;
    const server = await get('/start');
    show('started', when(server.time));
    show('version', server.version);
    showSeen();
    socket = follow();
    stop = every(2, refresh);
}

export function leave() {
    stop?.();
    const closing = socket;
    socket = null;
    closing?.close();
}
