// Velane's WebAssembly reader against zxing-wasm's reader build and jsQR, side
// by side in the same headless chromium on the same ImageData: reads and median
// decode time per image, and the shipped size (gzip -9). For measurement only.
// node bench/web/run.mjs [--reps N] [--corpus DIR]   (after web/build.sh; bench/web/run.sh does both)
import { readFileSync, existsSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { serve, launch, webRoot } from '../../web/test/support.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const option = (name, fallback) => (args.includes(name) ? args[args.indexOf(name) + 1] : fallback);
const reps = Number(option('--reps', 5));
const corpus = path.resolve(option('--corpus', '/work/shared/corpus'));

function manifest(set) {
	const [head, ...rows] = readFileSync(path.join(corpus, set, 'manifest.tsv'), 'utf8').trim().split('\n').map((l) => l.split('\t'));
	return rows.map((r) => Object.fromEntries(head.map((h, i) => [h, r[i] ?? ''])));
}

const gz = (files) => files.reduce((n, f) => n + gzipSync(readFileSync(f), { level: 9 }).length, 0);
const raw = (files) => files.reduce((n, f) => n + readFileSync(f).length, 0);
const zx = path.join(here, 'node_modules', 'zxing-wasm', 'dist');
const sizes = {
	velane: ['velane-core.wasm', 'velane-core.js', 'velane.js'].map((f) => path.join(webRoot, 'dist', f)),
	zxing: [path.join(zx, 'reader', 'zxing_reader.wasm'), path.join(zx, 'es', 'reader', 'index.js'), path.join(zx, 'es', 'share.js')],
	jsqr: [path.join(here, 'node_modules', 'jsqr', 'dist', 'jsQR.js')],
};

// The images: the photos, the big scenes, and 1280x720 camera-sized frames (the
// 1920x1080 scenes scaled down, and an empty frame of the same size).
const jobs = [];
for (const set of ['photos', 'big'])
	for (const m of manifest(set))
		if (m.expect !== 'fail')
			jobs.push({ set, file: m.file, url: `/corpus/${set}/${m.file}`, wanted: [m.text_hex, m.raw_hex].filter(Boolean) });
for (const m of manifest('big').filter((m) => m.file.startsWith('big-1920x1080')))
	jobs.push({ set: 'camera', file: `${m.file}@1280x720`, url: `/corpus/big/${m.file}`, size: [1280, 720], wanted: [m.text_hex] });
jobs.push({ set: 'camera-empty', file: 'empty@1280x720', url: '/corpus/big/big-1920x1080-v2-0.png', size: [1280, 720], empty: true, wanted: [] });

const server = await serve({ '/web/': webRoot, '/bench/': here, '/corpus/': corpus });
const browser = await launch();
const rows = [];
try {
	const page = await browser.newPage();
	page.on('pageerror', (e) => console.error('page error:', e.message));
	page.on('console', (m) => m.type() === 'error' && console.error('page console:', m.text()));
	page.on('requestfailed', (r) => console.error('request failed:', r.url()));
	await page.goto(`${server.origin}/bench/bench.html`);
	await page.waitForFunction(() => typeof window.benchReady === 'object', { timeout: 30000 });
	await page.evaluate(() => window.benchReady);
	for (const job of jobs) {
		let url = job.url;
		if (job.empty) {
			// The same scene with its symbol painted over: what a camera sees most of the time.
			url = await page.evaluate(async (u) => {
				const bitmap = await createImageBitmap(await (await fetch(u)).blob());
				const c = new OffscreenCanvas(1280, 720);
				const x = c.getContext('2d');
				x.drawImage(bitmap, 0, 0, 1280, 720);
				const d = x.getImageData(0, 0, 1280, 720);
				for (let i = 0; i < d.data.length; i += 4) d.data[i] = d.data[i + 1] = d.data[i + 2] = (d.data[i] * 3 + (i % 97)) & 0x7f | 0x40;
				x.putImageData(d, 0, 0);
				return URL.createObjectURL(await c.convertToBlob());
			}, url);
		}
		const r = await page.evaluate((u, s, n, w) => window.benchImage(u, s, n, w), url, job.size || null, job.file.includes('4032') ? Math.min(reps, 3) : reps, job.wanted);
		rows.push({ ...job, ...r });
		process.stderr.write('.');
	}
	process.stderr.write('\n');
} finally {
	await browser.close();
	await server.close();
}

const names = ['velane', 'velane-4', 'velane-fast', 'zxing', 'jsqr'];
const median = (xs) => {
	const s = [...xs].sort((a, b) => a - b);
	return s.length ? (s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2) : NaN;
};
console.log(`chromium ${(await import('node:child_process')).execFileSync('chromium', ['--version'], { encoding: 'utf8' }).trim()}, ${reps} timed runs per image after one untimed, interleaved`);
console.log('\n| images | n | ' + names.map((n) => `${n} reads | ${n} median ms`).join(' | ') + ' |');
console.log('|---|---|' + names.map(() => '---|---|').join(''));
for (const set of ['photos', 'big', 'camera', 'camera-empty']) {
	const these = rows.filter((r) => r.set === set);
	const cells = names.map((n) => {
		const reads = set === 'camera-empty' ? `${these.filter((r) => r[n].any).length} false` : `${these.filter((r) => r[n].read).length}`;
		return `${reads} | ${median(these.map((r) => r[n].ms)).toFixed(1)}`;
	});
	console.log(`| ${set} | ${these.length} | ${cells.join(' | ')} |`);
}
console.log('\n| shipped | files | raw KiB | gzip -9 KiB |\n|---|---|---|---|');
for (const n of ['velane', 'zxing', 'jsqr'])
	console.log(`| ${n} | ${sizes[n].map((f) => path.basename(f)).join(' + ')} | ${(raw(sizes[n]) / 1024).toFixed(0)} | ${(gz(sizes[n]) / 1024).toFixed(0)} |`);
if (args.includes('--detail'))
	for (const r of rows) console.log([r.set, r.file, `${r.width}x${r.height}`, ...names.map((n) => `${n}:${r[n].read ? 'ok' : r[n].any ? 'wrong' : '-'}:${r[n].ms.toFixed(1)}`)].join('\t'));
