// One delivery attempt as a table row, in the live log and in downloads alike.
import { row, when } from './dom.js';

function tags(value) {
    if (Array.isArray(value)) return value.map(String).join(', ');
    return value === undefined || value === null ? '' : String(value);
}

export function attemptRow(attempt) {
    const tr = row([when(attempt.time), attempt.recipient, attempt.domain, attempt.state, attempt.result, attempt.from,
                    attempt.to, tags(attempt.tags), attempt.code, attempt.description]);
    tr.className = 'attempt';
    return tr;
}
