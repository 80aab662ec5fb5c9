// Shared by the tests: a static server for web/ on the loopback address, and
// Debian's chromium in headless mode through puppeteer-core (nothing downloaded).
import { createServer } from 'node:http';
import { readFile, mkdtemp, rm } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

export const webRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
export const fixtures = path.resolve(webRoot, '..', 'tests', 'fixtures', 'images');

const TYPES = {
	'.html': 'text/html; charset=utf-8',
	'.js': 'text/javascript; charset=utf-8',
	'.mjs': 'text/javascript; charset=utf-8',
	'.css': 'text/css; charset=utf-8',
	'.wasm': 'application/wasm',
	'.png': 'image/png',
	'.jpg': 'image/jpeg',
	'.json': 'application/json',
	'.y4m': 'application/octet-stream',
	'.jpeg': 'image/jpeg',
	'.gif': 'image/gif',
	'.bmp': 'image/bmp',
};

// Serves folders on 127.0.0.1 at a free port: by default web/ at / and the test
// images under /fixtures/. Paths that leave their folder are refused.
export async function serve(mounts = { '/fixtures/': fixtures, '/': webRoot }) {
	const order = Object.entries(mounts).sort((a, b) => b[0].length - a[0].length);
	const server = createServer(async (req, res) => {
		const url = new URL(req.url, 'http://localhost');
		const [prefix, root] = order.find(([p]) => url.pathname.startsWith(p)) || [];
		let file = root && path.join(root, decodeURIComponent(url.pathname.slice(prefix.length)));
		if (!file || (file !== root && !file.startsWith(root + path.sep))) {
			res.writeHead(403).end();
			return;
		}
		if (url.pathname.endsWith('/')) file = path.join(file, 'index.html');
		try {
			const body = await readFile(file);
			res.writeHead(200, { 'content-type': TYPES[path.extname(file)] || 'application/octet-stream', 'cache-control': 'no-store' });
			res.end(body);
		} catch {
			res.writeHead(404).end('not found');
		}
	});
	await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
	const { port } = server.address();
	return { origin: `http://127.0.0.1:${port}`, close: () => new Promise((resolve) => server.close(resolve)) };
}

export function chromiumPath() {
	if (process.env.CHROMIUM) return process.env.CHROMIUM;
	for (const p of ['/usr/bin/chromium', '/usr/bin/chromium-browser'])
		if (existsSync(p)) return p;
	for (const dir of (process.env.PATH || '').split(path.delimiter))
		for (const name of ['chromium', 'chromium-browser'])
			if (existsSync(path.join(dir, name))) return path.join(dir, name);
	throw new Error('chromium not found: install Debian\'s chromium (tools/setup.sh --web) or set CHROMIUM');
}

// A headless chromium of its own profile; extra flags, e.g. for a fake camera.
export async function launch(extraArgs = []) {
	const profile = await mkdtemp(path.join(tmpdir(), 'velane-chromium-'));
	const args = [
		'--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
		'--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
		// Nothing but this machine: a page that fetched from elsewhere would fail here.
		'--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1', ...extraArgs,
	];
	if (process.getuid?.() === 0) args.push('--no-sandbox');
	const browser = await puppeteer.launch({ executablePath: chromiumPath(), headless: true, args, ignoreDefaultArgs: ['--headless=new'] });
	const close = browser.close.bind(browser);
	browser.close = async () => {
		await close();
		await rm(profile, { recursive: true, force: true });
	};
	return browser;
}

// The fixture images' manifest and the component's own results, by file name.
function tsv(text) {
	const [head, ...rows] = text.trim().split('\n').map((l) => l.split('\t'));
	return new Map(rows.map((r) => [r[0], Object.fromEntries(head.map((h, i) => [h, r[i] ?? '']))]));
}
export async function fixtureTables() {
	return {
		manifest: tsv(await readFile(path.join(fixtures, 'manifest.tsv'), 'utf8')),
		expected: tsv(await readFile(path.join(fixtures, 'expected.tsv'), 'utf8')),
	};
}

// "x,y;x,y;x,y;x,y" (upper-left, upper-right, lower-left, lower-right) as points.
export function cornersOf(text) {
	return text.split(';').map((p) => {
		const [x, y] = p.split(',').map(Number);
		return { x, y };
	});
}
