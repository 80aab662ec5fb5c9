// The page in Debian's headless chromium, through its own code paths: the file
// input, drop and paste, a fake camera playing two symbols, the errors it must
// show, a phone's width, and screenshots that must show the picture and its outline.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import pngjs from 'pngjs';
import { serve, launch, fixtures, fixtureTables, cornersOf } from './support.mjs';

const { PNG } = pngjs;

// A Y4M clip for chromium's fake camera: `seconds` of each image in turn, scaled
// up and centred on a light 640x480 frame, at 10 frames a second.
function y4m(names, { scale = 3, frames = 10 } = {}) {
	const [W, H] = [640, 480];
	const parts = [Buffer.from(`YUV4MPEG2 W${W} H${H} F10:1 Ip A1:1 C420jpeg\n`)];
	const chroma = Buffer.alloc((W / 2) * (H / 2) * 2, 128);
	for (const name of names) {
		const png = PNG.sync.read(readFileSync(path.join(fixtures, name)));
		const luma = Buffer.alloc(W * H, 235);
		const [ox, oy] = [Math.floor((W - png.width * scale) / 2), Math.floor((H - png.height * scale) / 2)];
		for (let y = 0; y < png.height * scale; y++)
			for (let x = 0; x < png.width * scale; x++) {
				const s = (Math.floor(y / scale) * png.width + Math.floor(x / scale)) * 4;
				const grey = 0.299 * png.data[s] + 0.587 * png.data[s + 1] + 0.114 * png.data[s + 2];
				luma[(oy + y) * W + ox + x] = Math.round(16 + (grey * 219) / 255);
			}
		for (let i = 0; i < frames; i++) parts.push(Buffer.from('FRAME\n'), luma, chroma);
	}
	return Buffer.concat(parts);
}

// Pixels of a screenshot near a colour, and how many distinct colours it has.
function pixelsOf(png, [r, g, b], tolerance = 40) {
	let near = 0;
	const colours = new Set();
	for (let i = 0; i < png.data.length; i += 4) {
		const [pr, pg, pb] = [png.data[i], png.data[i + 1], png.data[i + 2]];
		if (Math.abs(pr - r) + Math.abs(pg - g) + Math.abs(pb - b) < tolerance) near++;
		if (colours.size < 1000) colours.add((pr << 16) | (pg << 8) | pb);
	}
	return { near, colours: colours.size };
}

const OUTLINE = [0, 210, 106];
const BLACK = [0, 0, 0];

function pointsOf(text) {
	return text.trim().split(/\s+/).map((p) => {
		const [x, y] = p.split(',').map(Number);
		return { x, y };
	});
}

describe('the page in headless chromium', () => {
	let server;
	let browser;
	let scratch;
	let tables;

	before(async () => {
		tables = await fixtureTables();
		server = await serve();
		scratch = await mkdtemp(path.join(tmpdir(), 'velane-web-test-'));
		const clip = path.join(scratch, 'camera.y4m');
		await writeFile(clip, y4m(['upright_v02_M_4px.png', 'upright_v03_Q_5px.png']));
		await writeFile(path.join(scratch, 'notes.png'), 'this is text, not a picture\n');
		browser = await launch([
			'--use-fake-device-for-media-stream', `--use-file-for-fake-video-capture=${clip}`,
			'--use-fake-ui-for-media-stream', '--autoplay-policy=no-user-gesture-required',
		]);
	});

	after(async () => {
		await browser?.close();
		await server?.close();
		if (scratch) await rm(scratch, { recursive: true, force: true });
	});

	// A fresh page, ready to decode; errors thrown in the page fail the test.
	async function open(t, { viewport = { width: 900, height: 1000 }, beforeLoad, query = '' } = {}) {
		const page = await browser.newPage();
		const errors = [];
		const elsewhere = [];
		page.on('pageerror', (e) => errors.push(e.message));
		page.on('request', (r) => {
			if (!/^(data|blob):/.test(r.url()) && !r.url().startsWith(`${server.origin}/`)) elsewhere.push(r.url());
		});
		t.after(async () => {
			await page.close();
			assert.deepEqual(errors, [], 'errors in the page');
			assert.deepEqual(elsewhere, [], 'requests off this server');
		});
		await page.setViewport(viewport);
		if (beforeLoad) await page.evaluateOnNewDocument(beforeLoad);
		await page.goto(`${server.origin}/page/${query}`);
		await page.waitForFunction(() => document.getElementById('status').dataset.state === 'idle', { timeout: 30000 });
		return page;
	}

	const settled = (page) =>
		page.waitForFunction(() => ['done', 'error'].includes(document.getElementById('status').dataset.state), { timeout: 30000 });

	const entries = (page) =>
		page.$$eval('#results li', (lis) => lis.map((li) => ({
			hex: li.dataset.hex,
			text: li.querySelector('.text').textContent,
			fields: Object.fromEntries(Array.from(li.querySelectorAll('dl div'), (d) => [d.firstChild.textContent, d.lastChild.textContent])),
		})));

	const outlines = (page) => page.$$eval('#overlay polygon', (ps) => ps.map((p) => p.getAttribute('points')));

	test('a chosen file is read, listed and outlined where the symbol is', async (t) => {
		for (const name of ['perspective_3_v03_L.png', 'rotate_023deg_v03_L.png', 'colour_1_v02_M.png']) {
			const page = await open(t);
			await (await page.$('#file')).uploadFile(path.join(fixtures, name));
			await settled(page);
			const want = tables.manifest.get(name);
			const [entry, ...more] = await entries(page);
			assert.equal(more.length, 0, name);
			assert.equal(entry.hex, want.text_hex, name);
			assert.equal(entry.text, Buffer.from(want.text_hex, 'hex').toString('latin1'), name);
			assert.equal(entry.fields.Version, want.version, name);
			assert.equal(entry.fields.Level, want.level, name);
			assert.match(entry.fields.Time, /^\d+\.\d ms$/, name);
			// The outline runs through the symbol's corners: upper-left, upper-right, lower-right, lower-left.
			const [ul, ur, ll, lr] = cornersOf(tables.expected.get(name).corners);
			const [polygon] = await outlines(page);
			assert.deepEqual(pointsOf(polygon), [ul, ur, lr, ll], name);
			assert.match(await page.$eval('#status', (e) => e.textContent), /^1 symbol read in/, name);
			// The decode ran in the worker.
			assert.equal(page.workers().length, 1);
			assert.match(page.workers()[0].url(), /\/page\/worker\.js$/);
		}
	});

	test('several symbols are each listed and outlined; none says so', async (t) => {
		const page = await open(t);
		await (await page.$('#file')).uploadFile(path.join(fixtures, 'multi_1.png'));
		await settled(page);
		const want = tables.manifest.get('multi_1.png').text_hex.split('|').sort();
		assert.deepEqual((await entries(page)).map((e) => e.hex).sort(), want);
		assert.equal((await outlines(page)).length, 2);
		assert.equal(await page.$eval('#count', (e) => e.textContent), '2');

		await page.evaluate(() => (document.getElementById('status').dataset.state = 'waiting'));
		await (await page.$('#file')).uploadFile(path.join(fixtures, 'none_textnoise.png'));
		await settled(page);
		assert.match(await page.$eval('#status', (e) => e.textContent), /^No QR Code found in none_textnoise\.png/);
		assert.deepEqual(await outlines(page), []);
		assert.equal((await entries(page)).length, 2, 'the earlier reads stay listed');
	});

	test('a dropped and a pasted image are read through the same path', async (t) => {
		const page = await open(t);
		for (const [event, name] of [['drop', 'upright_v05_L_7px.png'], ['paste', 'scale_4p6px_v08_L.png']]) {
			await page.evaluate(() => (document.getElementById('status').dataset.state = 'waiting'));
			await page.evaluate(async (event, name) => {
				const blob = await (await fetch(`/fixtures/${name}`)).blob();
				const data = new DataTransfer();
				data.items.add(new File([blob], name, { type: 'image/png' }));
				const e = event === 'drop'
					? new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true })
					: new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
				(event === 'drop' ? document.getElementById('stage') : document.body).dispatchEvent(e);
			}, event, name);
			await settled(page);
			const listed = (await entries(page)).map((e) => e.hex);
			assert.ok(listed.includes(tables.manifest.get(name).text_hex), `${event}: ${listed}`);
		}
		assert.equal((await entries(page)).length, 2);
	});

	test('the page stays responsive while a large picture is decoded', async (t) => {
		const page = await open(t);
		await page.evaluate(() => (document.getElementById('status').dataset.state = 'waiting'));
		await page.evaluate(async () => {
			// 2400x2400 blocks of noise: no symbol, and a long search.
			const [side, block] = [2400, 3];
			const canvas = new OffscreenCanvas(side, side);
			const context = canvas.getContext('2d');
			let seed = 7;
			for (let y = 0; y < side; y += block)
				for (let x = 0; x < side; x += block) {
					seed = (seed * 1103515245 + 12345) >>> 0;
					if (seed >>> 31) context.fillRect(x, y, block, block);
				}
			const file = new File([await canvas.convertToBlob()], 'noise.png', { type: 'image/png' });
			// A timer on the page's thread: any work there that holds it up shows as a gap.
			// Only gaps that begin with the decode under way count: drawing the picture is the page's own work.
			window.frameGaps = [];
			let last = performance.now();
			let was = '';
			const timer = setInterval(() => {
				const now = performance.now();
				const state = document.getElementById('status').dataset.state;
				if (was === 'decoding') window.frameGaps.push(now - last);
				last = now;
				was = state;
				if (['done', 'error'].includes(state)) clearInterval(timer);
			}, 10);
			const data = new DataTransfer();
			data.items.add(file);
			document.getElementById('stage').dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
		});
		await settled(page);
		const status = await page.$eval('#status', (e) => e.textContent);
		const ms = Number(/\(([\d.]+) ms\)/.exec(status)[1]);
		const gaps = await page.evaluate(() => window.frameGaps);
		assert.ok(gaps.length > 5, `${gaps.length} ticks during the decode`);
		const longest = Math.max(...gaps);
		assert.ok(ms > 150, `the decode took ${ms} ms`);
		assert.ok(longest < Math.max(100, ms / 3), `the page waited ${longest} ms during a ${ms} ms decode`);
	});

	test('a file that is no image, and the same payload twice, are handled', async (t) => {
		const page = await open(t);
		await (await page.$('#file')).uploadFile(path.join(scratch, 'notes.png'));
		await settled(page);
		assert.equal(await page.$eval('#error', (e) => e.hidden), false);
		assert.match(await page.$eval('#error', (e) => e.textContent), /"notes\.png" is not an image/);
		for (let i = 0; i < 2; i++) {
			await page.evaluate(() => (document.getElementById('status').dataset.state = 'waiting'));
			await (await page.$('#file')).uploadFile(path.join(fixtures, 'upright_v01_L_3px.png'));
			await settled(page);
		}
		assert.equal(await page.$eval('#error', (e) => e.hidden), true, 'a good read clears the error');
		assert.equal((await entries(page)).length, 1);
	});

	test('options from the address: a limit that stops the search, and an option the reader does not know', async (t) => {
		for (const [query, message] of [['?maxMemory=1000', /stopped early: memory limit reached/], ['?tryharder=false', /unknown option "tryharder"/]]) {
			const page = await open(t, { query });
			await (await page.$('#file')).uploadFile(path.join(fixtures, 'upright_v05_L_7px.png'));
			await settled(page);
			assert.match(await page.$eval('#error', (e) => e.textContent), message, query);
			assert.deepEqual(await entries(page), [], query);
		}
	});

	test('the camera: frames decoded one after another, each new payload listed once', async (t) => {
		// Records what the page asks the camera for.
		const page = await open(t, {
			beforeLoad: () => {
				const real = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
				navigator.mediaDevices.getUserMedia = (constraints) => {
					window.askedCamera = constraints;
					return real(constraints);
				};
			},
		});
		await page.click('#camera');
		await page.waitForFunction(() => Number(document.getElementById('stage').dataset.frames || 0) >= 40
			&& document.querySelectorAll('#results li').length >= 2, { timeout: 60000 });
		const listed = (await entries(page)).map((e) => e.hex).sort();
		assert.deepEqual(listed, ['upright_v02_M_4px.png', 'upright_v03_Q_5px.png'].map((n) => tables.manifest.get(n).text_hex).sort());
		assert.equal(await page.$eval('#camera', (e) => e.textContent), 'Stop camera');
		// The rear camera on a phone, and no sound.
		assert.deepEqual(await page.evaluate(() => [window.askedCamera.video.facingMode, window.askedCamera.audio]), [{ ideal: 'environment' }, false]);
		assert.equal((await outlines(page)).length <= 1, true);
		await page.click('#camera');
		assert.equal(await page.$eval('#video', (e) => e.hidden), true);
		assert.match(await page.$eval('#status', (e) => e.textContent), /^Camera off after \d+ frames\./);
	});

	test('a camera the user does not allow, none at all, or a page without camera access says so', async (t) => {
		const page = await open(t, { beforeLoad: () => Object.defineProperty(Navigator.prototype, 'mediaDevices', { get: () => undefined }) });
		await page.click('#camera');
		assert.match(await page.$eval('#error', (e) => e.textContent), /needs https or localhost/);
		for (const [name, message] of [['NotAllowedError', /Camera permission denied/], ['NotFoundError', /No camera found/], ['NotReadableError', /in use/]]) {
			const page = await open(t);
			await page.evaluate((name) => {
				navigator.mediaDevices.getUserMedia = () => Promise.reject(new DOMException('refused', name));
			}, name);
			await page.click('#camera');
			await page.waitForFunction(() => !document.getElementById('error').hidden);
			assert.match(await page.$eval('#error', (e) => e.textContent), message);
			assert.equal(await page.$eval('#camera', (e) => e.textContent), 'Start camera');
		}
	});

	test('on a phone\'s width: nothing wider than the screen, the symbol and its outline in the screenshot', async (t) => {
		const page = await open(t, { viewport: { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 1 } });
		await (await page.$('#file')).uploadFile(path.join(fixtures, 'upright_v05_L_7px.png'));
		await settled(page);
		assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), 'no sideways scrolling');
		const box = await page.$eval('#picture', (e) => e.getBoundingClientRect().toJSON());
		assert.ok(box.width <= 390 && box.width > 300, `picture ${box.width} wide`);
		const shot = PNG.sync.read(await page.screenshot({ fullPage: true }));
		const outline = pixelsOf(shot, OUTLINE);
		assert.ok(outline.near > 500, `outline pixels ${outline.near}`);
		if (process.env.VELANE_SCREENSHOTS) await writeFile(path.join(process.env.VELANE_SCREENSHOTS, 'phone.png'), PNG.sync.write(shot));
		assert.ok(pixelsOf(shot, BLACK, 90).near > 5000, `the dark modules: ${pixelsOf(shot, BLACK, 90).near}`);
		if (process.env.VELANE_SCREENSHOTS) await writeFile(path.join(process.env.VELANE_SCREENSHOTS, 'phone.png'), PNG.sync.write(shot));
		assert.ok(outline.colours > 20, 'not a blank page');
		// The overlay lies on the picture as laid out.
		const overlay = await page.$eval('#overlay', (e) => e.getBoundingClientRect().toJSON());
		for (const k of ['x', 'y', 'width', 'height']) assert.ok(Math.abs(overlay[k] - box[k]) < 1.5, `overlay ${k}`);
	});
});
