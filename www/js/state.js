// The live state: start time and version, the sending MTAs, pools, domain groups, SMTP connections, and the
// delivery state's counters from /events.
import { get, stream } from './api.js';
import { fill, row, show, when } from './dom.js';
import { every, guarded, session } from './page.js';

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

function follow() {
    const socket = stream('/events');
    socket.addEventListener('open', () => show('events-state', 'open'));
    socket.addEventListener('message', (message) => onEvent(message.data));
    socket.addEventListener('close', (closed) => show('events-state', `closed (${closed.code})`));
}

async function refresh() {
    await guarded(async () => {
        const [mtas, pools, domains, connections] = await Promise.all([
            get('/mtas'), get('/pools'), get('/domains'), get('/connections'),
        ]);
        const names = new Map([[0, 'default'], ...pools.map((pool) => [pool.id, pool.name])]);
        fill('mtas', mtas.map((mta) => row([mta.ip, mta.name, names.get(mta.pool_id) ?? mta.pool_id, mta.state])));
        fill('pools', pools.map((pool) => row([pool.id, pool.name, pool.description])));
        fill('domains', domains.map((domain) => row([domain])));
        show('incoming', connections.incoming);
        show('connecting', connections.connecting);
        show('connected', connections.connected);
    });
}

async function start() {
    if (!(await session())) return;
    const server = await get('/start');
    show('started', when(server.time));
    show('version', server.version);
    showSeen();
    follow();
    every(2, refresh);
}

start().catch((failure) => show('status', failure.message));
