// The attempt log's files, and a download of its newest attempts from /logfile as JSON lines.
import { get, stream } from './api.js';
import { fill, row, show, when } from './dom.js';
import { attemptRow } from './attempts.js';
import { guarded, onSubmit } from './page.js';

async function list() {
    await guarded(async () => {
        const files = await get('/logfiles');
        fill('files', files.map((file) => row([file.name, when(file.modified), file.size])));
    });
}

/** The newest `count` attempts, newest first, as the texts the stream sent. */
function newest(count, stitch) {
    return new Promise((resolve, reject) => {
        const lines = [];
        const socket = stream('/logfile', { stitch: stitch ? 1 : '' });
        socket.addEventListener('open', () => socket.send(String(count)));
        socket.addEventListener('message', (message) => {
            lines.push(message.data);
            if (lines.length >= count) socket.close();
        });
        socket.addEventListener('close', () => resolve(lines));
        socket.addEventListener('error', () => reject(new Error('the download failed')));
    });
}

function save(lines, count) {
    const text = lines.map((line) => line.replace(/\n/g, ' ')).join('\n') + (lines.length ? '\n' : '');
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([text], { type: 'application/x-ndjson' }));
    link.download = `attempts-newest-${count}.jsonl`;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

async function download(count, stitch) {
    show('download-state', 'downloading');
    const lines = await newest(count, stitch);
    const attempts = [];
    for (const line of lines) {
        try {
            attempts.push(JSON.parse(line));
        } catch {
            // a line that is no JSON still goes into the file
        }
    }
    document.getElementById('downloaded').replaceChildren(...attempts.map(attemptRow));
    save(lines, count);
    show('download-state', `${lines.length} attempts saved`);
}

onSubmit('download-form', (form) => {
    const count = Math.max(1, Math.floor(Number(form.get('count')) || 1));
    guarded(() => download(count, form.get('stitch') !== null));
});

export const enter = list;
export function leave() {}
