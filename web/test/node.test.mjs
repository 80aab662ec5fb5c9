// The package in Node, without a browser: its API on the fixture images, its
// argument errors, and the packed tarball importable by name with the .wasm inside.
import { test, describe, before } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { mkdtemp, mkdir, rm, writeFile } from 'node:fs/promises';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import path from 'node:path';
import pngjs from 'pngjs';
import { readQRCodes, readQRCode, libraryVersion, configure } from '../dist/velane.js';
import { fixtures, fixtureTables, cornersOf, webRoot } from './support.mjs';

const { PNG } = pngjs;

function load(name) {
	const png = PNG.sync.read(readFileSync(path.join(fixtures, name)));
	return { data: new Uint8ClampedArray(png.data.buffer, png.data.byteOffset, png.data.length), width: png.width, height: png.height };
}

const hex = (bytes) => Buffer.from(bytes).toString('hex');

// The same pixels in another layout, each row padded by `pad` bytes.
function convert(image, format, pad = 0) {
	const channels = { grey: 1, rgb: 3, rgba: 4, bgr: 3 }[format];
	const stride = image.width * channels + pad;
	const data = new Uint8Array(stride * image.height).fill(0xa5);
	for (let y = 0; y < image.height; y++)
		for (let x = 0; x < image.width; x++) {
			const s = (y * image.width + x) * 4;
			const [r, g, b] = [image.data[s], image.data[s + 1], image.data[s + 2]];
			const d = y * stride + x * channels;
			if (format === 'grey') data[d] = Math.round(0.299 * r + 0.587 * g + 0.114 * b);
			else if (format === 'bgr') data.set([b, g, r], d);
			else data.set(format === 'rgb' ? [r, g, b] : [r, g, b, image.data[s + 3]], d);
		}
	return { data, width: image.width, height: image.height, format, rowStride: stride };
}

let tables;
before(async () => {
	tables = await fixtureTables();
});

describe('readQRCodes on the fixture images', () => {
	const cases = [
		'upright_v01_L_3px.png',
		'upright_v05_L_7px.png',
		'upright_v14_M_6px.png',
		'rotate_023deg_v03_L.png',
		'perspective_3_v03_L.png',
		'colour_1_v02_M.png',
		'scale_4p6px_v08_L.png',
	];
	for (const name of cases)
		test(name, async () => {
			const want = tables.manifest.get(name);
			const component = tables.expected.get(name);
			const results = await readQRCodes(load(name));
			assert.equal(results.length, 1);
			const [r] = results;
			assert.equal(r.ok, true);
			assert.ok(r.bytes instanceof Uint8Array);
			assert.equal(hex(r.bytes), want.text_hex);
			assert.equal(r.version, Number(want.version));
			assert.equal(r.level, want.level);
			assert.equal(r.errorCode, 0);
			assert.equal(r.error, '');
			// The component's corners and finder centres, as the native build reports them.
			const [ul, ur, ll, lr] = cornersOf(component.corners);
			assert.deepEqual(r.position, { topLeft: ul, topRight: ur, bottomLeft: ll, bottomRight: lr });
			assert.deepEqual(r.finder, cornersOf(component.finder));
			assert.equal(r.matrix.length, (4 * r.version + 17) ** 2);
		});

	test('inverted and mirrored symbols are read', async () => {
		for (const name of ['inverted_v02_M.png', 'mirrored_v02_L.png']) {
			const [r] = await readQRCodes(load(name));
			assert.equal(hex(r.bytes), tables.manifest.get(name).text_hex, name);
		}
	});

	test('every symbol of an image, each once', async () => {
		for (const name of ['multi_1.png', 'multi_2.png', 'multi_3.png']) {
			const want = tables.manifest.get(name).text_hex.split('|').sort();
			const results = await readQRCodes(load(name));
			assert.deepEqual(results.map((r) => hex(r.bytes)).sort(), want, name);
			assert.equal((await readQRCodes(load(name), { maxSymbols: 1 })).length, 1, name);
		}
	});

	test('an image without a symbol gives no result', async () => {
		for (const name of ['none_white.png', 'none_noise.png', 'none_two_finders.png', 'hostile_checker_3px.png'])
			assert.deepEqual(await readQRCodes(load(name)), [], name);
		assert.equal(await readQRCode(load('none_black.png')), null);
	});

	test('without tryHarder it is the component alone', async () => {
		assert.deepEqual(await readQRCodes(load('inverted_v02_M.png'), { tryHarder: false }), []);
		const [r] = await readQRCodes(load('upright_v02_M_4px.png'), { tryHarder: false, recordAttempts: true });
		assert.equal(r.attempts, 1);
		assert.equal(r.tried.length, 1);
	});
});

// A module matrix fixture ('1' dark) drawn as RGBA, 4 pixels a module, with a 4-module quiet zone.
function drawMatrix(name) {
	const rows = readFileSync(path.join(fixtures, '..', 'matrices', name), 'utf8').trim().split('\n');
	const [scale, quiet] = [4, 4];
	const side = (rows.length + 2 * quiet) * scale;
	const data = new Uint8ClampedArray(side * side * 4).fill(255);
	rows.forEach((row, my) => [...row].forEach((m, mx) => {
		if (m !== '1') return;
		for (let y = 0; y < scale; y++)
			for (let x = 0; x < scale; x++) {
				const i = (((my + quiet) * scale + y) * side + (mx + quiet) * scale + x) * 4;
				data[i] = data[i + 1] = data[i + 2] = 0;
			}
	}));
	return { data, width: side, height: side };
}

test('segments, headers and ECI designators come through as they were read', async () => {
	const manifest = new Map(readFileSync(path.join(fixtures, '..', 'matrices', 'manifest.tsv'), 'utf8').trim().split('\n').slice(1)
		.map((l) => l.split('\t')).map((c) => [c[0], { modes: c[4], hex: c[6] }]));
	for (const name of ['v02_M_m5_eci.txt', 'v04_L_m4_eci.txt', 'v01_M_m4_kanji.txt', 'v03_L_m3_kanji.txt']) {
		const [r] = await readQRCodes(drawMatrix(name));
		assert.equal(hex(r.bytes), manifest.get(name).hex, name);
		// The segments tile the bytes in order.
		let at = 0;
		for (const s of r.segments) {
			assert.equal(s.begin, at, name);
			at += s.length;
		}
		assert.equal(at, r.bytes.length, name);
		if (manifest.get(name).modes === 'kanji') {
			assert.ok(r.segments.some((s) => s.mode === 'kanji'), name);
		} else {
			const designators = r.headers.filter((h) => h.kind === 'eci').map((h) => h.value);
			assert.ok(designators.length > 0, name);
			assert.deepEqual(r.eci, designators, name);
			assert.ok(r.segments.every((s) => designators.includes(s.eci)), name);
		}
	}
});

test('every pixel format and row stride gives the same symbol', async () => {
	const image = load('rotate_023deg_v03_L.png');
	const [want] = await readQRCodes(image);
	for (const format of ['rgba', 'rgb', 'grey', 'bgr'])
		for (const pad of [0, 3]) {
			const [r] = await readQRCodes(convert(image, format, pad));
			assert.equal(hex(r.bytes), hex(want.bytes), `${format} pad ${pad}`);
			assert.deepEqual(r.position, want.position, `${format} pad ${pad}`);
		}
	// A view into a larger buffer reads only its own bytes.
	const big = new Uint8Array(image.data.length + 64).fill(7);
	big.set(image.data, 32);
	const [r] = await readQRCodes({ data: big.subarray(32, 32 + image.data.length), width: image.width, height: image.height });
	assert.equal(hex(r.bytes), hex(want.bytes));
});

test('reads in parallel each get their own answer', async () => {
	const names = ['upright_v01_L_3px.png', 'upright_v05_L_7px.png', 'colour_1_v02_M.png', 'none_white.png', 'perspective_3_v03_L.png'];
	const answers = await Promise.all(names.map((n) => readQRCodes(load(n))));
	answers.forEach((results, i) =>
		assert.deepEqual(results.map((r) => hex(r.bytes)), names[i].startsWith('none') ? [] : [tables.manifest.get(names[i]).text_hex]));
});

test('arguments that are no image or no option are refused with the cause', async () => {
	const ok = load('upright_v01_L_3px.png');
	const cases = [
		[null, undefined, TypeError, /ImageData/],
		['picture.png', undefined, TypeError, /ImageData/],
		[{ ...ok, data: [1, 2, 3] }, undefined, TypeError, /image data/],
		[{ ...ok, width: 0 }, undefined, RangeError, /width/],
		[{ ...ok, height: 1.5 }, undefined, RangeError, /height/],
		[{ ...ok, width: ok.width + 1 }, undefined, RangeError, /holds \d+ bytes/],
		[{ ...ok, format: 'cmyk' }, undefined, TypeError, /format/],
		[{ ...ok, rowStride: 4 }, undefined, RangeError, /rowStride/],
		[ok, 'fast', TypeError, /options/],
		[ok, { tryharder: false }, TypeError, /unknown option "tryharder"/],
		[ok, { tryHarder: 1 }, TypeError, /true or false/],
		[ok, { maxSymbols: 0 }, RangeError, /maxSymbols/],
		[ok, { warp: 2.5 }, TypeError, /integer/],
		[ok, { resolver: 2 ** 40 }, RangeError, /resolver/],
		[ok, { timeLimit: NaN }, TypeError, /timeLimit/],
	];
	for (const [image, options, type, message] of cases)
		await assert.rejects(readQRCodes(image, options), (e) => e instanceof type && message.test(e.message), `${JSON.stringify(options)} ${message}`);
	// Still reading after all of that.
	assert.equal((await readQRCodes(ok)).length, 1);
});

test('a search ended by its memory or time limit says so last, one symbol or many', async () => {
	const image = load('upright_v05_L_7px.png');
	for (const [options, code, message] of [
		[{ maxMemory: 1000 }, 6, 'memory limit reached'],
		[{ timeLimit: 1e-9 }, 7, 'time limit reached'],
	])
		for (const maxSymbols of [1, 8]) {
			const results = await readQRCodes(image, { ...options, maxSymbols });
			const last = results.at(-1);
			assert.deepEqual([last.ok, last.errorCode, last.error], [false, code, message], `${message} ${maxSymbols}`);
		}
	// A generous limit changes nothing.
	const [r] = await readQRCodes(image, { maxMemory: 512 * 2 ** 20, timeLimit: 60 });
	assert.equal(hex(r.bytes), tables.manifest.get('upright_v05_L_7px.png').text_hex);
});

test('the component settings out of range are clamped, not refused', async () => {
	const [r] = await readQRCodes(load('upright_v02_M_4px.png'), { warp: 99, resolver: -1000, forceVersion: 0 });
	assert.equal(r.version, 2);
});

test('the library version', async () => {
	const pkg = JSON.parse(readFileSync(path.join(webRoot, 'package.json'), 'utf8'));
	assert.equal(await libraryVersion(), pkg.version);
});

test('npm pack makes a package that imports by name and carries its WebAssembly', async () => {
	const dir = await mkdtemp(path.join(tmpdir(), 'velane-pack-'));
	try {
		const out = execFileSync('npm', ['pack', '--json', '--pack-destination', dir], { cwd: webRoot, encoding: 'utf8' });
		const [{ filename, files }] = JSON.parse(out);
		const listed = files.map((f) => f.path).sort();
		assert.deepEqual(listed, ['LICENSE', 'README.md', 'dist/velane-core.js', 'dist/velane-core.wasm', 'dist/velane.d.ts', 'dist/velane.js', 'package.json']);
		const home = path.join(dir, 'app', 'node_modules', 'velane-web');
		await mkdir(home, { recursive: true });
		execFileSync('tar', ['xzf', path.join(dir, filename), '-C', home, '--strip-components=1']);
		const app = path.join(dir, 'app', 'read.mjs');
		await writeFile(app, [
			"import { readQRCodes } from 'velane-web';",
			"const [w, h] = [64, 64];",
			"const r = await readQRCodes({ data: new Uint8Array(w * h * 4).fill(255), width: w, height: h });",
			"console.log(JSON.stringify(r));",
		].join('\n'));
		assert.equal(execFileSync(process.execPath, [app], { encoding: 'utf8' }).trim(), '[]');
		// And a symbol, through the same installed copy.
		const image = load('upright_v03_Q_5px.png');
		await writeFile(path.join(dir, 'app', 'img.bin'), image.data);
		await writeFile(app, [
			"import { readFileSync } from 'node:fs';",
			"import { readQRCodes } from 'velane-web';",
			`const data = readFileSync(new URL('./img.bin', import.meta.url));`,
			`const [r] = await readQRCodes({ data, width: ${image.width}, height: ${image.height} });`,
			"console.log(Buffer.from(r.bytes).toString('hex'));",
		].join('\n'));
		assert.equal(execFileSync(process.execPath, [app], { encoding: 'utf8' }).trim(), tables.manifest.get('upright_v03_Q_5px.png').text_hex);
	} finally {
		await rm(dir, { recursive: true, force: true });
	}
});

test('texts in every character set, identifiers and content types as the native build gives them', async () => {
	const dir = path.join(fixtures, '..', 'host');
	const rows = readFileSync(path.join(dir, 'manifest.tsv'), 'utf8').trim().split('\n').slice(1).map((l) => l.split('\t'));
	let checked = 0;
	for (const [file, , textHex, bytesHex, identifier, contentType, structuredAppend] of rows) {
		// Structured append parts and sheets of many symbols have tests of their own.
		if (structuredAppend || !bytesHex || file.startsWith('sheet') || file.startsWith('furthest')) continue;
		const png = PNG.sync.read(readFileSync(path.join(dir, file)));
		const [r] = await readQRCodes({ data: png.data, width: png.width, height: png.height }, { maxSymbols: 1 });
		assert.ok(r, file);
		assert.equal(hex(r.bytes), bytesHex, file);
		assert.equal(Buffer.from(r.text, 'utf8').toString('hex'), textHex, file);
		assert.equal(r.symbologyIdentifier, identifier, file);
		assert.equal(r.contentType, contentType, file);
		checked++;
	}
	assert.ok(checked > 40, `${checked} images checked`);
});

test('a module that fails to load is reported, and the next load is tried afresh', async () => {
	const image = load('upright_v01_L_3px.png');
	configure({ wasmBinary: new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 255]), printErr: () => {} });
	await assert.rejects(readQRCodes(image));
	// The bytes as a host that ships them elsewhere would hand them over.
	configure({ wasmBinary: readFileSync(path.join(webRoot, 'dist', 'velane-core.wasm')) });
	assert.equal((await readQRCodes(image)).length, 1);
	assert.throws(() => configure('velane-core.wasm'), TypeError);
	configure({});
	assert.equal((await readQRCodes(image)).length, 1);
});
